// The lived-in demo world, its bot and the generated large account, read back through the
// protocol as a client sees them.

#include "tests/tools/gateway-sim/sim_fixture.h"
#include "tools/gateway-sim/src/scale_world.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <map>
#include <set>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

// Reads the list page by page. Each answer's offset goes into the next request, and the loop ends
// with the first answer that has no `remaining` field set.
std::vector<wire::Dialog> allDialogs(RawClient& client) {
    std::vector<wire::Dialog> dialogs;
    wire::ListDialogsReq request;
    for (;;) {
        const auto page = client.ok<wire::ListDialogsResp>(cmd::listDialogs, request);
        dialogs.insert(dialogs.end(), page.dialogs().begin(), page.dialogs().end());
        if (!page.has_remaining()) {
            return dialogs;
        }
        request.set_offset(page.offset());
    }
}

// Asks for the ids from 1 up to the dialog's last in a single request. The upper end comes from
// the dialog passed in, so a copy listed earlier would cut off newer messages; list the dialogs
// again after sending.
std::vector<wire::Message> allMessages(RawClient& client, const wire::Dialog& dialog) {
    wire::ListMessagesReq request;
    request.set_dialog_id(dialog.dialog_id());
    request.set_message_id_from(1);
    request.set_message_id_to(dialog.last_message_id());
    const auto answer = client.ok<wire::ListMessagesResp>(cmd::listMessages, request);
    return {answer.messages().begin(), answer.messages().end()};
}

// A message carries its content as serialized bytes, so it needs a parse of its own. Empty bytes
// give a record whose kind is CONTENT_NOT_SET.
wire::Content contentOf(const wire::Message& message) {
    wire::Content content;
    content.ParseFromString(message.content());
    return content;
}

// Starts from the usual options of the simulator tests but takes the world from the demo seed
// file. Each test calls startSim first, since signing in needs the running simulator's port.
class DemoWorldTest : public SimTest {
protected:
    static GatewaySim::Options worldOptions() {
        GatewaySim::Options options = SimTest::options();
        // Clears the inline seed, which leaves the file as the source of the world.
        options.seedJson = {};
        options.seedFile = QStringLiteral(GWSIM_DEMO_WORLD_SEED);
        return options;
    }

    // Gives a new signed-in client on each call. Notifications already queued by the sign-in are
    // dropped, so a later wait sees what the test itself caused.
    std::unique_ptr<RawClient> alice() {
        auto client = RawClient::overTcp(sim->tcpPort());
        client->signIn(QStringLiteral("alice"), QStringLiteral("alice123"));
        client->drainNotifications(0);
        return client;
    }
};

// The counts are lower bounds and the flags gather over all dialogs, so each feature has to occur
// just once somewhere. The seed can grow without breaking this test.
TEST_F(DemoWorldTest, AliceHasALivedInHistory) {
    startSim(worldOptions());
    auto alice = this->alice();
    const auto dialogs = allDialogs(*alice);
    EXPECT_GE(dialogs.size(), 28u);

    // Taken after the world is loaded and listed, so no message stamped up to that moment can look
    // as if it came from the future.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    int messages = 0, unreadDialogs = 0, pinnedDialogs = 0, groups = 0;
    std::set<wire::Content::ContentCase> kinds;
    bool replies = false, edited = false, deleted = false, envelope = false, mention = false,
         link = false, chinese = false;
    std::int64_t oldest = now;
    std::set<std::int64_t> listMinutes;
    for (const auto& dialog : dialogs) {
        std::int64_t newest = 0;
        groups += dialog.has_gid() ? 1 : 0;
        unreadDialogs += dialog.unread_count() > 0 ? 1 : 0;
        pinnedDialogs += dialog.pinned_message_ids_size() > 0 ? 1 : 0;
        for (const auto& message : allMessages(*alice, dialog)) {
            ++messages;
            newest = std::max<std::int64_t>(newest, message.timestamp());
            EXPECT_LE(message.timestamp(), now) << "nothing in the future";
            oldest = std::min<std::int64_t>(oldest, message.timestamp());
            // These flags are read before the skip below, because deletions and lottery envelopes
            // are message types of their own and would be passed over.
            replies |= message.replied_message_id() > 0;
            edited |= message.edit_message_id() > 0;
            deleted |= message.type() == wire::MESSAGE_TYPE_DELETE;
            envelope |= message.type() == wire::MESSAGE_TYPE_LOTTERY;
            if (message.type() != wire::MESSAGE_TYPE_NORMAL || message.deleted()) {
                continue;
            }
            const wire::Content content = contentOf(message);
            kinds.insert(content.content_case());
            // For a photo or a file, text() returns an empty default record, so the loop does
            // nothing and no check of the kind is needed.
            for (const auto& entity : content.text().entities()) {
                mention |= entity.has_mention();
                link |= entity.decoration() == wire::DECORATION_URL;
            }
            // Looks for either of two very common Chinese characters, U+7684 and U+597D; one hit
            // in any message is enough.
            chinese |= QString::fromStdString(content.text().text()).contains(QChar(0x7684)) ||
                       QString::fromStdString(content.text().text()).contains(QChar(0x597D));
        }
        // The chat list dates each chat by its view's stamp: when it last spoke.
        EXPECT_EQ(dialog.last_updated(), newest) << dialog.dialog_id();
        // Milliseconds divided by 60000 give the minute, and the set keeps distinct minutes. With
        // 28 dialogs at least 14 must differ, which a world stamped all at once would fail.
        listMinutes.insert(dialog.last_updated() / 60000);
    }
    EXPECT_GE(listMinutes.size(), dialogs.size() / 2) << "chats spoke at different times";
    EXPECT_GE(messages, 250);
    EXPECT_GE(groups, 8);
    EXPECT_GE(unreadDialogs, 5);
    EXPECT_GE(pinnedDialogs, 3);
    // Five days are 432000000 ms, measured from the oldest message in any dialog.
    EXPECT_GE(now - oldest, 5LL * 24 * 3600 * 1000) << "history over several days";
    for (const auto kind : {wire::Content::kText, wire::Content::kImage, wire::Content::kVideo,
                            wire::Content::kFile}) {
        EXPECT_TRUE(kinds.count(kind)) << "content kind " << kind;
    }
    EXPECT_TRUE(replies);
    EXPECT_TRUE(edited);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(envelope);
    EXPECT_TRUE(mention);
    EXPECT_TRUE(link);
    EXPECT_TRUE(chinese);

    const auto prefs = alice->ok<wire::ListSharedPreferencesResp>(cmd::listPrefs,
                                                                  wire::ListSharedPreferencesReq());
    // The folders in the order they were made, as the client orders them; each was made at its
    // own time, so the order never falls to their random keys.
    std::map<std::int64_t, QString> foldersByCreated;
    int folders = 0;
    for (const auto& pref : prefs.prefs()) {
        if (pref.category() != "folder") {
            continue;
        }
        ++folders;
        const QJsonObject folder =
            QJsonDocument::fromJson(QByteArray::fromStdString(pref.value())).object();
        // The map sorts by creation time, whatever order the server lists them in. Two folders
        // with the same time would share one entry, so a name would be missing below although the
        // counter still said 2.
        foldersByCreated[folder.value(QLatin1String("created")).toInteger()] =
            folder.value(QLatin1String("name")).toString();
    }
    EXPECT_EQ(folders, 2);
    QStringList madeInOrder;
    for (const auto& [created, name] : foldersByCreated) {
        madeInOrder << name;
    }
    EXPECT_EQ(madeInOrder.join(QStringLiteral(", ")).toStdString(), "Work, 朋友 Friends");
    const auto listed = alice->ok<wire::ListGroupsResp>(cmd::listGroups, wire::ListGroupsReq());
    EXPECT_TRUE(std::any_of(listed.groups().begin(), listed.groups().end(),
                            [](const wire::Group& group) { return group.mute_all(); }))
        << "a group where only admins write";
}

// Checks the first ordinary photo it meets and returns. Reaching the end of the loops means that
// the world has none, which is a failure.
TEST_F(DemoWorldTest, TheSeededPhotoDownloadsWithItsChecksum) {
    startSim(worldOptions());
    auto alice = this->alice();
    for (const auto& dialog : allDialogs(*alice)) {
        for (const auto& message : allMessages(*alice, dialog)) {
            const wire::Content content = contentOf(message);
            if (message.type() != wire::MESSAGE_TYPE_NORMAL || message.deleted() ||
                !content.has_image()) {
                continue;
            }
            const auto& file = content.image().file().file();
            const auto stored = sim->storedFile(QString::fromStdString(file.file_id()));
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->size(), file.size());
            // The checksum field holds the 16 raw bytes of the MD5 digest, not its hex form, so
            // the hash is compared without conversion.
            EXPECT_EQ(QCryptographicHash::hash(*stored, QCryptographicHash::Md5).toStdString(),
                      file.checksum());
            // The stored bytes must begin as a JPEG or a PNG does, so a filler file with a
            // matching checksum is not enough.
            EXPECT_TRUE(stored->startsWith("\xFF\xD8") || stored->startsWith("\x89PNG"));
            return;
        }
    }
    FAIL() << "no photo in the world";
}

TEST_F(DemoWorldTest, TheBotAnswersCommandsInItsDialog) {
    startSim(worldOptions());
    auto alice = this->alice();
    const int helper = sim->uidOf(QStringLiteral("helper"));
    const int bob = sim->uidOf(QStringLiteral("bob"));
    const int aliceUid = sim->uidOf(QStringLiteral("alice"));
    // The id of a direct dialog puts the smaller uid first, so both sides arrive at the same one:
    // uids 7 and 3 give "U-3-7" either way.
    auto directWith = [&](int peer) {
        return "U-" + std::to_string(std::min(aliceUid, peer)) + "-" +
               std::to_string(std::max(aliceUid, peer));
    };
    struct Case {
        const char* sent;
        const char* answer; // empty: the bot's answer only has to mention /help
    };
    // The second case addresses the bot by name and sends non-ASCII text; the answer must contain
    // neither the command nor the "@helper".
    for (const Case c : {Case{"/echo hi", "hi"}, Case{"/echo@helper 你好 world", "你好 world"},
                         Case{"/nonsense", ""}}) {
        SCOPED_TRACE(c.sent);
        wire::SendMessageReq request;
        *request.mutable_message() = textMessage(directWith(helper), c.sent, c.sent);
        const auto sent = alice->ok<wire::SendMessageResp>(cmd::sendMessage, request).message();
        wire::Message answer;
        // A new message starts with sender uid 0, so the loop runs at least once. It reads up to
        // three notifications because others, such as one for the message just sent, may come
        // before the bot's.
        for (int i = 0; i < 3 && answer.sender_uid() != helper; ++i) {
            const auto created =
                alice->notification<wire::MessageCreatedNotif>(notif::messageCreated);
            ASSERT_EQ(created.messages_size(), 1);
            answer = created.messages(0);
        }
        ASSERT_EQ(answer.sender_uid(), helper);
        EXPECT_EQ(answer.replied_message_id(), sent.message_id());
        // Tests the first character, so an empty expected text selects the looser check for
        // "/help".
        if (*c.answer) {
            EXPECT_EQ(textOf(answer), c.answer);
        } else {
            EXPECT_NE(textOf(answer).find("/help"), std::string::npos) << textOf(answer);
        }
        // Clears what is left of this round, so the next case cannot take an old notification for
        // its answer.
        alice->drainNotifications(50);
    }

    // "/help" to a person is just a text.
    wire::SendMessageReq request;
    *request.mutable_message() = textMessage(directWith(bob), "/help", "to-bob");
    alice->ok<wire::SendMessageResp>(cmd::sendMessage, request);
    // Leaves time for an unwanted answer to arrive before the history is read.
    alice->drainNotifications(200);
    for (const auto& dialog : allDialogs(*alice)) {
        if (dialog.dialog_id() == directWith(bob)) {
            const auto last = allMessages(*alice, dialog).back();
            // The newest message still being the sender's own shows that nothing answered it.
            EXPECT_EQ(last.sender_uid(), aliceUid);
            EXPECT_EQ(textOf(last), "/help");
        }
    }
}

// The form is user:DIALOGSxMESSAGES, so "alice:500x200" asks for 500 dialogs of 200 messages each.
// A missing part, a part that is no number, an empty user or a third number gives no value at all,
// never a partly filled one.
TEST(ScaleSpec, ReadsUserDialogsAndMessages) {
    EXPECT_EQ(ScaleSpec::parse(QStringLiteral("alice:500x200"))->dialogs, 500);
    EXPECT_EQ(ScaleSpec::parse(QStringLiteral("alice:500x200"))->messages, 200);
    EXPECT_EQ(ScaleSpec::parse(QStringLiteral("alice:500x200"))->user, QStringLiteral("alice"));
    for (const char* bad : {"alice", "alice:500", "alice:x200", ":5x5", "alice:5x5x5", ""}) {
        EXPECT_FALSE(ScaleSpec::parse(QString::fromLatin1(bad))) << bad;
    }
}

TEST_F(DemoWorldTest, TheScaleGeneratorMakesTheDialogsAndMessagesAsked) {
    GatewaySim::Options options = SimTest::options();
    // Twenty dialogs of 60 messages each, made in addition to the fixture's usual seed, hence the
    // 2 + 20 below.
    options.scale = QStringLiteral("ann:20x60");
    startSim(options);
    auto ann = signedIn(QStringLiteral("ann"));
    const auto dialogs = allDialogs(*ann);
    ASSERT_EQ(dialogs.size(), 2u + 20u) << "the seed's two and twenty generated";
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    int generatedMessages = 0, unread = 0, media = 0, groups = 0;
    for (const auto& dialog : dialogs) {
        const auto messages = allMessages(*ann, dialog);
        // The size tells the two sorts apart: generated dialogs hold at least the 60 messages
        // asked for, the seed's fewer. A larger seed dialog would be counted as generated and
        // upset the totals.
        if (messages.size() < 60) {
            continue; // one of the seed's dialogs
        }
        groups += dialog.has_gid() ? 1 : 0;
        unread += dialog.unread_count() > 0 ? 1 : 0;
        // Starts again for each dialog, because the times only have to rise within one.
        std::int64_t previous = 0;
        for (const auto& message : messages) {
            if (message.type() != wire::MESSAGE_TYPE_NORMAL) {
                continue;
            }
            ++generatedMessages;
            EXPECT_GE(message.timestamp(), previous) << "in order";
            EXPECT_LE(message.timestamp(), now);
            previous = message.timestamp();
            // A reply may only point back to an earlier message. Messages that reply to nothing
            // carry 0 and pass as well, since ids start at 1.
            EXPECT_LT(message.replied_message_id(), message.message_id());
            const wire::Content content = contentOf(message);
            media += content.has_image() || content.has_file() ? 1 : 0;
            EXPECT_NE(content.content_case(), wire::Content::CONTENT_NOT_SET);
        }
    }
    // Exactly 1200 ordinary messages; entries of other types were skipped above and do not count
    // towards the number asked for.
    EXPECT_EQ(generatedMessages, 20 * 60);
    // Groups are a fixed share of the generated dialogs, 6 of these 20, so changing the
    // generator's mix means changing this number.
    EXPECT_EQ(groups, 6);
    EXPECT_GT(media, 0);
    EXPECT_LE(unread, 20);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
