// The chat screen's bar in the running application against the simulator: tapping the title
// opens the official peer's profile or the group's details through their routes; the profile of
// a peer who is not official stays closed to a user who is not staff, with a toast saying why.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/people/profile_page.h"
#include "app/shell/app.h"
#include "app/widgets/tags.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/x_router.h"

#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// Launches the whole application signed in as Alice, opens chats by dialog id, and checks where a
// tap on the chat's title leads and where the "Official" tag sits. The helpers build on each
// other: a dialog is looked up in the account's list, opened through the app, and the resulting
// page is read back from the router's active screen. Since sign-in, data and navigation arrive
// asynchronously, nearly every step polls a condition before it goes on. The second fixture reuses
// all this over another seed, for the tag inside a group's message rows.
class ChatHeaderLaunchTest : public test::AppLaunchTest {
protected:
    // The listed dialog with the user of `username`, or the group dialog.
    std::optional<QString> dialogWith(const char* username) {
        AccountSession& account = app().session().account();
        // Callers poll this from launch on, so an account not bound yet counts as "not found yet"
        // instead of being asked for its dialogs.
        if (!account.bound()) {
            return std::nullopt;
        }
        for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
            // A null `username` selects the group branch, and the first group in list order wins.
            // With "bob", only a one-to-one dialog whose avatar id is Bob's uid matches, so a
            // group is never taken for him.
            const bool match =
                username ? proto::isP2p(*dialog) && proto::avatarId(*dialog) == uidOf(username)
                         : proto::isGroup(*dialog);
            if (match) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    // Null when no screen is active or when it is of another type, which lets the same call serve
    // both to wait for a page and to prove that it is still in front.
    template <typename Page> Page* active() {
        const auto& screen = app().router().activeScreen();
        return screen ? dynamic_cast<Page*>(screen.get()) : nullptr;
    }

    ChatView* openChat(const char* username) {
        std::optional<QString> dialogId;
        // The condition stores what it finds, so the last poll leaves the id behind. EXPECT is
        // used because ASSERT cannot return from a function with a result; callers assert on the
        // returned pointer instead.
        EXPECT_TRUE(waitUntil([&] { return (dialogId = dialogWith(username)).has_value(); }, 20s));
        if (!dialogId) {
            return nullptr;
        }
        app().openChatById(*dialogId);
        ChatPage* chat = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            chat = active<ChatPage>();
            // The id is compared because being on some chat page is not enough, and the view must
            // be visible before its title can be tapped.
            return chat && chat->dialogId() == *dialogId && chat->view() &&
                   chat->view()->isVisible();
        }));
        return chat ? chat->view() : nullptr;
    }

    void tapTitle(ChatView& view) {
        // Events still queued may move the title, so they run before its rectangle is read.
        QCoreApplication::processEvents();
        test::click(view, view.titleRect().center());
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }
};

TEST_F(ChatHeaderLaunchTest, TheTitleOpensTheOfficialPeerOrTheGroupAndRefusesOthers) {
    saveSignIn("alice", "alice123");
    launch();

    // The peers' profiles arrive with the dialog list.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Both records are needed before any tap: the news account must already be known as
            // official, and Bob's profile must be held.
            AccountSession& account = app().session().account();
            const auto* users = account.bound() ? account.services().find<UserService>() : nullptr;
            return users && users->isOfficialUser(uidOf("news")) && users->user(uidOf("bob"));
        },
        20s));
    ChatView* news = openChat("news");
    ASSERT_NE(news, nullptr);
    // The official account's title carries the tag, and a tap on the tag is a tap on the title.
    ASSERT_TRUE(
        waitUntil([&] { return news->officialTag() && news->officialTag()->isVisible(); }, 20s));
    EXPECT_EQ(news->officialTag()->label(), QStringLiteral("Official"));
    const QRect tag = news->officialTag()->geometry();
    // The tag must start at least 6 pixels into the title's area and end within it, give or take
    // one. QRect::right() is left + width - 1, so a tag at 100 that is 50 wide ends at 149.
    EXPECT_GE(tag.left(), news->titleRect().left() + 6) << "the tag follows the title";
    EXPECT_LE(tag.right(), news->titleRect().right() + 1);
    QCoreApplication::processEvents();
    test::click(*news, QRectF(tag).center());
    ProfilePage* profile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (profile = active<ProfilePage>()) != nullptr; }))
        << toastText().toStdString() << " " << typeid(*app().router().activeScreen()).name();
    EXPECT_EQ(profile->uid, uidOf("news"));
    // Clears the opened screens, so that the next part starts without this profile or chat in
    // front.
    app().router().popAll();

    ChatView* bob = openChat("bob");
    ASSERT_NE(bob, nullptr);
    // The tag may never have been created or may just be hidden; both pass.
    EXPECT_TRUE(!bob->officialTag() || bob->officialTag()->isHidden()) << "Bob is not official";
    tapTitle(*bob);
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("You can only interact with official accounts"));
    // The toast alone would not show that no profile opened over the chat.
    EXPECT_NE(active<ChatPage>(), nullptr) << "the chat stays";
    app().router().popAll();

    ChatView* group = openChat(nullptr);
    ASSERT_NE(group, nullptr);
    tapTitle(*group);
    GroupDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = active<GroupDetailPage>()) != nullptr; }));
    EXPECT_GT(detail->gid(), 0);
}

class DemoWorldHeaderLaunchTest : public ChatHeaderLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        // Only the seed changes; the other options stay as the base fixture sets them.
        auto options = ChatHeaderLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }
};

// In a group, the name of an official sender above the first message of a run carries the
// "Official" tag after it, on the same line.
TEST_F(DemoWorldHeaderLaunchTest, AnOfficialSendersNameInAGroupCarriesTheOfficialTag) {
    saveSignIn("alice", "alice123");
    launch().resize(1200, 800);
    std::optional<QString> group;
    ASSERT_TRUE(waitUntil(
        [&] {
            AccountSession& account = app().session().account();
            if (!account.bound()) {
                return false;
            }
            for (const proto::Group& held : account.db().getAllGroups()) {
                if (held.name() == QStringLiteral("Tovik Announcements")) {
                    // The dialog id is built from the group's id: 42 gives "G-42".
                    group = QStringLiteral("G-%1").arg(held.gid());
                }
            }
            return group.has_value();
        },
        30s));
    app().openChatById(*group);
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* chat = active<ChatPage>();
            if (!chat || !chat->view()) {
                return false;
            }
            // Rows are searched anew on each poll, since the stream can add them while messages
            // arrive. A hidden row yields a null section and is passed over.
            for (auto* candidate : chat->view()->findChildren<ChatMessageRow*>()) {
                const auto* section = candidate->isVisible() ? candidate->section() : nullptr;
                if (section && section->message().sender &&
                    section->message().sender->uid == uidOf("news") && candidate->showsName()) {
                    row = candidate;
                    return true;
                }
            }
            return false;
        },
        30s))
        << "a run of Tovik News shows its name";
    OfficialTag* tag = row->officialTag();
    ASSERT_NE(tag, nullptr);
    QTest::qWait(600); // the chat slides in
    // The picture is for people to look at; the result of saving it is not checked, so the test
    // does not depend on it.
    row->window()->grab().save(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../screens/chat-official-sender.png"));
    EXPECT_TRUE(tag->isVisible());
    EXPECT_EQ(tag->label(), QStringLiteral("Official"));
    const QRectF bubble = row->bubbleRect();
    // With a bubble starting at 50, the tag must start beyond 58, which leaves room for the name
    // before it; its bottom must lie above the bubble's top.
    EXPECT_GT(tag->geometry().left(), bubble.left() + 8) << "after the name";
    EXPECT_LT(tag->geometry().bottom(), bubble.top()) << "on the name's line";
}

} // namespace TOVIK_UNITY_ID
} // namespace
