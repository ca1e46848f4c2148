/*
 * Runs the gateway simulator inside the test process and talks to it over TCP as a raw protocol
 * client. A test calls startSim first, because signedIn reads the port from the running simulator.
 * From there it sends commands by the ids below and waits for the notifications they cause on the
 * other clients. The message helpers at the end hide that message content is itself a serialised
 * protobuf.
 */
#pragma once

#include "tests/tools/gateway-sim/raw_client.h"
#include "tools/gateway-sim/src/gateway_sim.h"

#include <gtest/gtest.h>

namespace gwsim::test {

// Three users who know each other, one group, a little history.
inline const char* const kSmallSeed = R"json({
  "users": [
    {"username": "ann", "password": "ann12345", "nickname": "Ann"},
    {"username": "ben", "password": "ben12345", "nickname": "Ben"},
    {"username": "cat", "password": "cat12345", "nickname": "Cat"},
    {"username": "dan", "password": "dan12345", "nickname": "Dan"}
  ],
  "contacts": [["ann", "ben"]],
  "groups": [{"name": "Club", "owner": "ann", "admins": ["ben"], "members": ["ben", "cat"]}],
  "messages": [
    {"from": "ann", "to": "ben", "text": "one"},
    {"from": "ben", "to": "ann", "text": "two"},
    {"from": "ann", "group": "Club", "text": "hello club"}
  ]
})json";

// Command and notification ids used by the tests.
namespace cmd {
inline constexpr std::uint16_t connect = 11, heartbeat = 12, auth = 13, appState = 15,
                               registerUser = 21, login = 22, activate = 23, listSessions = 24,
                               terminateSession = 25, updatePassword = 26, listUsers = 31,
                               searchUser = 32, updateUser = 33, botCommands = 34,
                               listContacts = 41, addContact = 42, listGroups = 51,
                               listMembers = 52, createGroup = 53, updateGroup = 54,
                               dismissGroup = 55, addMembers = 56, deleteMembers = 57,
                               updateMember = 58, leaveGroup = 59, createDialog = 71,
                               listDialogs = 72, sendMessage = 91, listMessages = 92,
                               readMessage = 94, deleteMessages = 95, pinMessage = 96,
                               listPrefs = 131, updatePref = 132, deletePref = 133,
                               listEvents = 141, createLottery = 151, drawLottery = 152,
                               getLottery = 153;
} // namespace cmd
namespace notif {
// Commands and notifications are numbered separately: 11 is connect above and logout here, so the
// two namespaces must not be mixed.
inline constexpr std::uint16_t logout = 11, userUpdated = 12, contactUpdated = 13,
                               groupUpdated = 14, memberUpdated = 15, dialogUpdated = 16,
                               messageCreated = 17, prefUpdated = 18, eventCreated = 19,
                               established = 21, delivered = 23, read = 24, checked = 25;
} // namespace notif

class SimTest : public ::testing::Test {
protected:
    // Returned by value, so a test can change its copy before passing it to startSim.
    static GatewaySim::Options options() {
        GatewaySim::Options options;
        options.seedJson = kSmallSeed;
        options.passwordIterations = 1000;
        return options;
    }
    // The default is written SimTest::options() because the parameter of the same name would hide
    // the function. On a second call the new simulator starts before the old one is destroyed, so
    // reset sim first if both would use the same database file.
    void startSim(GatewaySim::Options options = SimTest::options()) {
        sim = GatewaySim::start(std::move(options));
    }
    // Derives the password from the name, "ann" giving "ann12345", so it works for users seeded in
    // that pattern and not for others.
    std::unique_ptr<RawClient> signedIn(const QString& username, int* uid = nullptr) {
        auto client = RawClient::overTcp(sim->tcpPort());
        const int signedInUid = client->signIn(username, username + QStringLiteral("12345"));
        if (uid) {
            *uid = signedInUid;
        }
        // Notifications left over from signing in are dropped here, so a later wait finds those
        // the test itself caused.
        client->drainNotifications(0);
        return client;
    }

    // Null until startSim has run. Resetting it stops the simulator in the middle of a test.
    std::unique_ptr<GatewaySim> sim;
};

// The content field holds the bytes of a serialised wire::Content, so the text is wrapped twice.
inline wire::Message textMessage(const std::string& dialogId, const std::string& text,
                                 const std::string& clientId) {
    wire::Content content;
    content.mutable_text()->set_text(text);
    wire::Message message;
    message.set_dialog_id(dialogId);
    message.set_content(content.SerializeAsString());
    message.set_client_message_id(clientId);
    return message;
}

// Reverses textMessage. Content without a text part gives an empty string.
inline std::string textOf(const wire::Message& message) {
    wire::Content content;
    content.ParseFromString(message.content());
    return content.text().text();
}

} // namespace gwsim::test
