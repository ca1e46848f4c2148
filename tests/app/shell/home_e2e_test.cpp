// The home screen against the simulator: a signed-in launch shows the account's chat list, and
// two clients see each other's messages and folders there.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/folders/folder_store.h"
#include "app/l10n/current_l10n.h"
#include "app/net/client.h"
#include "app/pages/home/account_home_session.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/home_page.h"
#include "app/shell/account_wiring.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"
#include "tests/app/shell/app_launch_fixture.h"

#include <QElapsedTimer>

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Encodes in two layers: the body goes into a Text, which becomes the chosen variant of a Content,
// and the result is that Content's serialized bytes, the form in which a message carries its
// content.
QByteArray homeTextContent(const QString& body) {
    proto::Text text;
    text.setText(body);
    return proto::Content(proto::Content::Fields{.content = proto::ContentContentText{text}})
        .toBytes();
}

// Sends straight through the account's client, so none of the sender's own sending code takes
// part. The chat lists learn of the message only from what the service sends back, which is why
// callers wait for the row to change after this returns.
void sendHomeText(AccountSession& from, const QString& dialogId, const QString& body) {
    proto::Message message;
    message.setDialogId(dialogId);
    message.setContent(homeTextContent(body));
    proto::SendMessageReq request;
    request.setMessage(message);
    runTask(from.client().sendMessage(request));
}

class HomeLaunchTest : public test::AppLaunchTest {};

TEST_F(HomeLaunchTest, SigningInShowsTheAccountsChatList) {
    saveSignIn("alice", "alice123");
    RootHost& root = launch();
    root.resize(1000, 700);
    HomeView* home = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Looked up again on each poll, since the view and its list come up some time after
            // launch; the order of the checks keeps a null view or list from being used.
            home = root.findChild<HomeView*>();
            return home && home->chatList() && !home->chatList()->model().shownIds().empty();
        },
        20s))
        << "the chat list shows the account's dialogs";
    EXPECT_TRUE(home->wide());
    ChatListModel& model = home->chatList()->model();
    QStringList titles;
    for (const QString& id : model.shownIds()) {
        titles << model.row(id, l10n()).title;
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Bob"))) << titles.join(", ").toStdString();
    ASSERT_NE(home->chatList()->list().tileOf(model.shownIds().front()), nullptr);
}

// Alice and Bob, each with every account service, and Alice's chat list.
class HomeTwoClientsTest : public test::SessionTest {
protected:
    // The model is built last, once both accounts have caught up, so the tests start from a filled
    // list and not from one still syncing. If the wait fails, home and model stay null, which
    // TearDown's resets accept.
    void SetUp() override {
        SessionTest::SetUp();
        start(wireAccountServices);
        signIn("alice", "alice123");
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        ASSERT_TRUE(waitUntil([&] {
            return test::dialogsCaughtUp(graph().dialogServices()) &&
                   test::dialogsCaughtUp(bob->graph().dialogServices());
        }));
        home = std::make_unique<AccountHomeSession>(session());
        model = std::make_unique<ChatListModel>(*home);
    }

    // Goes in reverse order of building: the model refers to home, and home to the session that
    // the base class takes down last. The language is shared by the whole process, so it is put
    // back to English for the tests that follow.
    void TearDown() override {
        model.reset();
        home.reset();
        bob.reset();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        SessionTest::TearDown();
    }

    // The first group in the list's order, or nothing when no shown dialog is a group.
    std::optional<QString> groupDialog() {
        for (const QString& id : model->shownIds()) {
            if (model->row(id, l10n()).group) {
                return id;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<test::SecondClient> bob;
    std::unique_ptr<AccountHomeSession> home;
    std::unique_ptr<ChatListModel> model;
};

TEST_F(HomeTwoClientsTest, BobsMessageMovesTheDialogToTheTopAndRaisesOnlyItsRow) {
    const QString direct = directDialogOf("alice", "bob");
    // Something else is newest first, so that the dialog has to move.
    const auto others = model->shownIds();
    ASSERT_GE(others.size(), 2u);
    // With the list at [direct, X, ...], a message to X gives [X, direct, ...], so Bob's message
    // then has a move to cause.
    if (others.front() == direct) {
        sendHomeText(graph(), others[1], QStringLiteral("bump"));
        // The bump reaches the list through the update stream and then the message sync, each
        // touching its row: let both land before counting.
        ASSERT_TRUE(waitUntil([&] {
            // Only the end is compared, because in a group the preview of her own message starts
            // with "You: ".
            return model->shownIds().front() == others[1] &&
                   model->row(others[1], l10n()).preview.endsWith(QStringLiteral("bump")) &&
                   test::dialogsCaughtUp(graph().dialogServices());
        }));
        QCoreApplication::processEvents();
    }
    // Rows also change on their own once shown (a sender's name or a picture arriving after the
    // catch-up): let them settle before counting.
    int changes = 0;
    model->setOnRowChanged([&](const QString&) { ++changes; });
    // Differs from any real count, so the first poll always starts the timer.
    int seen = -1;
    QElapsedTimer quiet;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& id : model->shownIds()) {
            model->row(id, l10n()); // every row shown
        }
        // The wait ends only after 500 ms without a change: one arriving 300 ms in restarts the
        // timer, and the full 500 ms run again.
        if (changes != seen) {
            seen = changes;
            quiet.start();
        }
        return quiet.hasExpired(500);
    }));
    const std::int64_t unreadBefore = model->row(direct, l10n()).unread;
    // Both baselines are taken after the list has settled, so later differences come from Bob's
    // message alone.
    const int readsBefore = model->rowReads();
    std::vector<QString> repainted;
    model->setOnRowChanged([&](const QString& id) { repainted.push_back(id); });

    sendHomeText(bob->graph(), direct, QStringLiteral("are you there?"));
    ASSERT_TRUE(waitUntil([&] {
        return model->shownIds().front() == direct &&
               model->row(direct, l10n()).preview == QStringLiteral("are you there?");
    }));
    EXPECT_EQ(model->row(direct, l10n()).unread, unreadBefore + 1);
    // Asks for every row, so any row dropped without need would be read again here and push the
    // count past one.
    for (const QString& id : model->shownIds()) {
        model->row(id, l10n());
    }
    EXPECT_EQ(model->rowReads(), readsBefore + 1) << "one row read again";
    // Repeated reports for the direct dialog are fine; one for another dialog fails.
    for (const QString& id : repainted) {
        EXPECT_EQ(id, direct);
    }
}

TEST_F(HomeTwoClientsTest, OwnGroupMessagesReadYouInBothLanguages) {
    const auto group = groupDialog();
    if (!group) {
        GTEST_SKIP() << "the seed gives Alice no group";
    }
    sendHomeText(graph(), *group, QStringLiteral("hi"));
    ASSERT_TRUE(
        waitUntil([&] { return model->row(*group, l10n()).preview == QStringLiteral("You: hi"); }));
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    // Rows already read keep their preview in the old language, so they are dropped and the next
    // call builds the text in Chinese.
    model->forgetRows();
    EXPECT_EQ(model->row(*group, l10n()).preview, QStringLiteral("你：hi"));
}

TEST_F(HomeTwoClientsTest, AFolderMadeOnOneDeviceShowsItsChipOnTheOther) {
    // The same account signed in a second time, with its own session and list. The locals are
    // destroyed in reverse order, so the list goes before its home and the home before its client.
    test::SecondClient second(*sim, *configs, wireAccountServices);
    second.signIn("alice", "alice123");
    ASSERT_TRUE(waitUntil([&] { return test::dialogsCaughtUp(second.graph().dialogServices()); }));
    AccountHomeSession secondHome(second.session());
    ChatListModel secondList(secondHome);

    ChatFolder folder = ChatFolder::create(1, {}, {}, QStringLiteral("Tea"));
    folder.include.dialogIds << directDialogOf("alice", "bob");
    runTask(graph().services().get<FolderStore>().save(folder));
    // No wait here: the saving device must show the chip as soon as the save has finished, while
    // the other one has to hear of it through the service.
    EXPECT_EQ(model->chipLabels(l10n()), (QStringList{"All", "Tea"}));
    ASSERT_TRUE(waitUntil([&] { return secondList.chipLabels(l10n()).contains("Tea"); }, 20s))
        << "the other device hears of the folder";
}

} // namespace TOVIK_UNITY_ID
} // namespace
