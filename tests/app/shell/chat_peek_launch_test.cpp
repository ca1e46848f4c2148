// The running application opens the chat peek from a pulled-down banner: the peek comes over
// the window through the router, and opening a chat takes it away; so does the end of its dialog
// (a group disbanded or left, a one-to-one dialog deleted).

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/shell/app.h"
#include "app/shell/chat_peek_opener.h"
#include "app/shell/push_banners.h"
#include "app/widgets/in_app_banner_host.h"
#include "shared/proto/messages/group_service.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"

using namespace tovik;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Drives the signed-in application and checks what chatPeeks() reports against the screens on the
// router's stack. The first fixture pulls a real banner with mouse events; the second runs Alice's
// application beside Bob's client, so that group changes reach her through the service. Results
// that come later are polled with waitUntil, and a result that later steps depend on is asserted,
// which ends the test there.
class ChatPeekLaunchTest : public test::AppLaunchTest {
protected:
    // A dialog of the signed-in account, once the list has come.
    std::optional<QString> someDialog() {
        AccountSession& account = app().session().account();
        if (!account.bound()) {
            return std::nullopt;
        }
        const auto& dialogs = account.dialogServices().dialogs.dialogs();
        if (dialogs.empty()) {
            return std::nullopt;
        }
        return dialogs.front()->dialogId();
    }

    bool peekOnTheRouter() {
        for (const auto& screen : app().router().stack().elements()) {
            // Matches by type, whichever dialog the peek shows. A popped peek does not count even
            // while the stack still holds it.
            if (dynamic_cast<ChatPeekPage*>(screen.get()) && !screen->popped()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ChatPeekLaunchTest, APulledDownBannerPushesThePeekAndOpeningTheChatRemovesIt) {
    saveSignIn("alice", "alice123");
    launch();
    std::optional<QString> dialog;
    // The lambda stores what it finds, so once this passes the optional holds a value and the
    // dereferences below are valid.
    ASSERT_TRUE(waitUntil([&] { return (dialog = someDialog()).has_value(); }, 20s));

    InAppNotificationItem item;
    item.dialogId = *dialog;
    item.title = QStringLiteral("a banner");
    item.body = QStringLiteral("pull me");
    app().pushBanners().showPushBanner(std::move(item));
    InAppBanner* banner = nullptr;
    // The slot, the host and the banner can each be missing at first, so the pointer is looked up
    // afresh on every poll. The press waits until entry() reaches 1.0, when the banner has come
    // in.
    ASSERT_TRUE(waitUntil([&] {
        const InAppBannerController::Slot* live = app().pushBanners().controller().live();
        banner = live && app().pushBanners().host() ? app().pushBanners().host()->bannerOf(live->id)
                                                    : nullptr;
        return banner && banner->entry() >= 1.0;
    }));
    // Pulled down with the mouse, well past the mark.
    const QPointF start = banner->restingRect().center();
    test::mouse(*banner, QEvent::MouseButtonPress, banner->mapFromParent(start));
    // The offsets run 12, 24 and so on to 120, where the release follows. Each point is in the
    // parent's coordinates and is mapped anew, so the pull stays true if the banner moves under
    // the pointer.
    for (int step = 1; step <= 10; ++step) {
        test::mouse(*banner, QEvent::MouseMove,
                    banner->mapFromParent(start + QPointF(0, 12.0 * step)));
    }
    test::mouse(*banner, QEvent::MouseButtonRelease,
                banner->mapFromParent(start + QPointF(0, 120)));

    ASSERT_TRUE(waitUntil([&] { return peekOnTheRouter(); }, 5s)) << "the peek came over";
    EXPECT_EQ(app().chatPeeks().dialogId(), dialog);

    app().openChatById(*dialog);
    // The opener has no page as soon as openChatById returns, while the screen may leave the stack
    // later; hence a direct check here and a wait below.
    EXPECT_EQ(app().chatPeeks().page(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !peekOnTheRouter(); }, 5s)) << "opening the chat took it";
}

class ChatPeekEndLaunchTest : public test::ChatLaunchTest {
protected:
    // A group Bob makes with Alice in it, once her account lists its dialog.
    QString bobsGroupWithAlice(const QString& name) {
        const auto group = runTask(
            bob->graph().services().get<GroupsService>().createGroup(name, {uidOf("alice")}));
        // A fatal assertion needs a function that returns void, so a failure is only recorded
        // here. The id then becomes "G-0", and the caller's own listing check stops the test.
        EXPECT_TRUE(group.has_value());
        const QString dialogId = QStringLiteral("G-%1").arg(group ? group->gid() : 0);
        EXPECT_TRUE(waitUntil([&] { return listedForAlice(dialogId); }, 20s))
            << "Alice's account lists " << dialogId.toStdString();
        return dialogId;
    }

    bool listedForAlice(const QString& dialogId) {
        AccountSession& account = app().session().account();
        return account.bound() && account.dialogServices().dialogs.listed(dialogId) != nullptr;
    }

    static std::int32_t gidOf(const QString& dialogId) {
        // Turns "G-12" back into 12; an id without a group number gives 0.
        return static_cast<std::int32_t>(proto::gidFromDialogId(dialogId).value_or(0));
    }
};

// However the dialog ends while its peek is open, the peek goes with it.
TEST_F(ChatPeekEndLaunchTest, ThePeekClosesWhenItsDialogEnds) {
    launchAliceBesideBob();
    // The dialog is given as a function so that a group is made only when its case's turn comes.
    // The lambdas capture by reference, which holds because they run inside this test.
    struct Case {
        const char* name;
        std::function<QString()> dialog;
        std::function<void(const QString& dialogId)> end;
    };
    const std::vector<Case> cases{
        {"the group is disbanded", [&] { return bobsGroupWithAlice(QStringLiteral("Disbanded")); },
         [&](const QString& dialogId) {
             runTask(bob->graph().services().get<GroupsService>().dismissGroup(gidOf(dialogId)));
         }},
        {"Alice is removed from the group",
         [&] { return bobsGroupWithAlice(QStringLiteral("Left")); },
         [&](const QString& dialogId) {
             proto::DeleteGroupMembersReq request;
             request.setGid(gidOf(dialogId));
             request.setMembers({static_cast<std::int32_t>(uidOf("alice"))});
             runTask(bob->graph().client().deleteGroupMembers(request));
         }},
        {"the one-to-one dialog is deleted", [&] { return direct; },
         [&](const QString& dialogId) {
             // As the dialog sweep removes a one-to-one dialog the service no longer lists.
             app().session().account().dialogServices().dialogs.remove(dialogId);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dialogId = c.dialog();
        // The peek needs a listed dialog, and a dialog that was never listed could not show that
        // its end closes the peek.
        ASSERT_TRUE(listedForAlice(dialogId));
        app().showChatPeek(dialogId, QRectF(10, 10, 300, 60));
        ASSERT_TRUE(waitUntil([&] { return app().chatPeeks().dialogId() == dialogId; }, 5s))
            << "the peek came over";
        c.end(dialogId);
        EXPECT_TRUE(waitUntil([&] { return app().chatPeeks().page() == nullptr; }, 20s))
            << "the peek went with its dialog";
        // A failed wait above does not stop the loop, so a peek left open is closed here before
        // the next case starts.
        app().chatPeeks().close();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
