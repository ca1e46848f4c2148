// In-app banners in the running program: none announces a message of the chat the user is
// reading in the focused window, and opening a chat from the list takes its banner away.

#include "app/shell/push_banners.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/in_app_banner.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "vexo/src/window/x_window.h"

#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ChatBannerLaunchTest : public test::ChatLaunchTest {
protected:
    // Whether a banner of `dialogId` is up and not on its way out.
    bool bannerUpFor(const QString& dialogId) {
        const InAppBannerController::Slot* live = app().pushBanners().controller().live();
        return live && !live->dismissed && live->content.groupingKey == dialogId;
    }
};

TEST_F(ChatBannerLaunchTest, NoBannerForTheChatBeingReadAndOpeningItsChatDismissesIt) {
    launchAliceBesideBob();
    vexo::XWindow::instance().setFocused(true);
    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);

    const std::int64_t read = bobSends(QStringLiteral("are you reading this?"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, read) != nullptr; }, 20s));
    QTest::qWait(300); // whatever the notifier would do has happened
    EXPECT_FALSE(bannerUpFor(direct)) << "no banner for the chat being read";

    // Back in the list, Bob's next message comes as a banner.
    test::click(*view->backControl());
    ASSERT_TRUE(waitUntil([&] { return chatOf(direct) == nullptr; }, 5s));
    bobSends(QStringLiteral("and now?"));
    ASSERT_TRUE(waitUntil([&] { return bannerUpFor(direct); }, 20s)) << "the banner comes";

    // Opening the chat from its row takes the banner away.
    ASSERT_NE(openFromList(direct), nullptr);
    EXPECT_FALSE(bannerUpFor(direct));
}

} // namespace TOVIK_UNITY_ID
} // namespace
