// The bot command lists against the simulator: asked once per bot dialog and kept, empty
// without a request for every other dialog, shared by concurrent callers, asked again after a
// failure.

#include "tests/app/core/users/people_fixture.h"

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Selects the request both for counting and for scripting faults.
constexpr std::uint16_t kListBotCommands = 34;

// The bot offers command words with one, none and two leading slashes.
const char kSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"},
    {"username": "helper", "password": "helper123", "nickname": "Helper", "type": "bot",
     "botCommands": [
       {"cmd": "/start", "desc": "Say hello"},
       {"cmd": "help", "desc": "What I can do"},
       {"cmd": "//debug", "desc": "Internals"}
     ]}
  ],
  "contacts": [["alice", "bob"], ["alice", "helper"]],
  "groups": [{"name": "Den", "owner": "alice", "members": ["bob"]}],
  "messages": [
    {"from": "alice", "to": "helper", "text": "/start"},
    {"from": "alice", "to": "bob", "text": "Hi"},
    {"from": "alice", "group": "Den", "text": "Hello den"}
  ]
})";

QStringList wordsOf(const CommandsService::Commands& commands) {
    QStringList words;
    for (const auto& command : commands) {
        words << command.cmd();
    }
    return words;
}

// Signs alice in against the inline seed and counts the command list requests that reach the
// simulator. The count is what tells a kept answer from a fetched one, as both return the same
// list.
class CommandsE2eTest : public test::PeopleTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = PeopleTest::simOptions();
        // The inline seed replaces whatever file the base options name.
        options.seedFile.clear();
        options.seedJson = QByteArray(kSeed);
        return options;
    }

    void SetUp() override {
        PeopleTest::SetUp();
        signInWired("alice", "alice123");
        // The peer must be known as a bot before a test asks for its list, because an empty answer
        // given earlier would be kept.
        ASSERT_TRUE(waitUntil([&] { return users().isBotUser(uidOf("helper")); }));
    }

    // The smaller user id comes first, so both sides arrive at the same dialog name: ids 7 and 3
    // give U-3-7.
    QString directDialog(const char* peer) {
        const int a = uidOf("alice");
        const int b = uidOf(peer);
        return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
    }
    int requests() { return sim->requestCount(kListBotCommands); }
};

TEST_F(CommandsE2eTest, ABotDialogIsAskedOnceAndOneLeadingSlashIsDropped) {
    const QString dialog = directDialog("helper");
    // Makes sure the dialog is listed before its commands are asked for.
    ASSERT_NE(graph().dialogServices().dialogs.listed(dialog), nullptr);
    const auto offered = runTask(commands().list(dialog));
    // Just one slash goes: "/start" becomes "start", "help" stays, and "//debug" becomes "/debug".
    EXPECT_EQ(wordsOf(offered), (QStringList{QStringLiteral("start"), QStringLiteral("help"),
                                             QStringLiteral("/debug")}));
    EXPECT_EQ(offered.front().desc(), QStringLiteral("Say hello"));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(wordsOf(runTask(commands().list(dialog))), wordsOf(offered));
    EXPECT_EQ(requests(), 1);
}

TEST_F(CommandsE2eTest, OtherDialogsGetAnEmptyListWithoutARequestAndKeepIt) {
    const QString group = QStringLiteral("G-%1").arg(groupNamed(QStringLiteral("Den"))->gid());
    const QString unknown = QStringLiteral("U-1-999999");
    // A group, a direct dialog with a person and a dialog with an unknown user each take the path
    // without a request.
    for (const QString& dialog : {group, directDialog("bob"), unknown}) {
        SCOPED_TRACE(dialog.toStdString());
        EXPECT_TRUE(runTask(commands().list(dialog)).empty());
    }
    EXPECT_EQ(requests(), 0);
    // The empty answer stays for this graph, even once the peer turns out to be a bot.
    proto::User bob = *users().user(uidOf("bob"));
    bob.setType(proto::UserType::bot);
    // Bob now counts as a bot in the user cache, so a second evaluation would send a request; the
    // count of 0 shows that none took place.
    users().cacheUser(bob);
    EXPECT_TRUE(runTask(commands().list(directDialog("bob"))).empty());
    EXPECT_EQ(requests(), 0);
}

TEST_F(CommandsE2eTest, ConcurrentCallersShareOneRequest) {
    gwsim::FaultScript slow;
    // The delay keeps the first request open while the second caller arrives.
    slow.delay = std::chrono::milliseconds(200);
    sim->faults().script(kListBotCommands, slow);
    const QString dialog = directDialog("helper");
    auto first = commands().list(dialog);
    auto second = commands().list(dialog);
    EXPECT_EQ(runTask(std::move(first)).size(), 3u);
    EXPECT_EQ(runTask(std::move(second)).size(), 3u);
    EXPECT_EQ(requests(), 1);
}

TEST_F(CommandsE2eTest, AFailedFetchReachesTheCallersAndTheNextCallAsksAgain) {
    // The fault is used up by one request, which lets the later call succeed without resetting the
    // script.
    sim->faults().script(kListBotCommands, gwsim::FaultScript{.status = 500});
    const QString dialog = directDialog("helper");
    // Both calls are made before either result is awaited, so they join the same failing request
    // and each gets its exception.
    auto first = commands().list(dialog);
    auto second = commands().list(dialog);
    EXPECT_ANY_THROW(runTask(std::move(first)));
    EXPECT_ANY_THROW(runTask(std::move(second)));
    EXPECT_EQ(requests(), 1);
    // A failure is not kept like an answer: this call sends the second request and gets all three
    // commands.
    EXPECT_EQ(runTask(commands().list(dialog)).size(), 3u);
    EXPECT_EQ(requests(), 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
