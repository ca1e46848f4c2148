// The running application opens the chat peek from a pulled-down banner: the peek comes over
// the window through the router, and opening a chat takes it away.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/shell/app.h"
#include "app/shell/chat_peek_opener.h"
#include "app/shell/push_banners.h"
#include "app/widgets/in_app_banner.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"

using namespace tovik;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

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
    ASSERT_TRUE(waitUntil([&] { return (dialog = someDialog()).has_value(); }, 20s));

    InAppNotificationItem item;
    item.dialogId = *dialog;
    item.title = QStringLiteral("a banner");
    item.body = QStringLiteral("pull me");
    app().pushBanners().showPushBanner(std::move(item));
    InAppBanner* banner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const InAppBannerController::Slot* live = app().pushBanners().controller().live();
        banner = live && app().pushBanners().host() ? app().pushBanners().host()->bannerOf(live->id)
                                                    : nullptr;
        return banner && banner->entry() >= 1.0;
    }));
    // Pulled down with the mouse, well past the mark.
    const QPointF start = banner->restingRect().center();
    test::mouse(*banner, QEvent::MouseButtonPress, banner->mapFromParent(start));
    for (int step = 1; step <= 10; ++step) {
        test::mouse(*banner, QEvent::MouseMove,
                    banner->mapFromParent(start + QPointF(0, 12.0 * step)));
    }
    test::mouse(*banner, QEvent::MouseButtonRelease,
                banner->mapFromParent(start + QPointF(0, 120)));

    ASSERT_TRUE(waitUntil([&] { return peekOnTheRouter(); }, 5s)) << "the peek came over";
    EXPECT_EQ(app().chatPeeks().dialogId(), dialog);

    app().openChatById(*dialog);
    EXPECT_EQ(app().chatPeeks().page(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !peekOnTheRouter(); }, 5s)) << "opening the chat took it";
}

} // namespace TOVIK_UNITY_ID
} // namespace
