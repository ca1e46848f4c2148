/*
 * Checks how an error panel turns an exception into a title, a glyph and a retry control, and the
 * order in which a retry acts. The fixture builds panels whose two callbacks bump counters, with
 * the reconnection held at a shared gate, so a test can stop between reconnecting and retrying.
 * The last test drives the same panel through the body widget that swaps between waiting, error
 * and content.
 */
#include "app/core/design/design_icons.h"
#include "app/net/rpc_exceptions.h"
#include "app/widgets/buttons.h"
#include "app/widgets/rpc_error_panel.h"
#include "tests/app/widgets/kit_test_support.h"

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

class RpcErrorPanelTest : public ::testing::Test {
protected:
    // Lets every reconnection still waiting finish, so no coroutine outlives the test.
    void TearDown() override { reconnected.open(); }

    // Both callbacks hold the fixture, so a panel must not be used after its test. The
    // reconnection counts first and then waits, which lets a test see that it began before it has
    // ended.
    std::unique_ptr<RpcErrorPanel> panelFor(std::exception_ptr error) {
        auto panel = std::make_unique<RpcErrorPanel>(std::move(error), [this] { ++retries; });
        panel->setReconnect([this]() -> QCoro::Task<void> {
            ++reconnects;
            co_await reconnected;
        });
        panel->resize(360, 480);
        return panel;
    }

    // Declared first, so fake time is in place before a panel is built and goes last.
    FakeTime time;
    Gate reconnected;
    int retries = 0;
    int reconnects = 0;
};

TEST_F(RpcErrorPanelTest, AnUnimplementedCommandOffersNoRetry) {
    auto panel = panelFor(std::make_exception_ptr(RpcUnimplementedException(24)));
    EXPECT_FALSE(panel->offersRetry());
    EXPECT_EQ(panel->emptyState().settings().glyph, DesignIcons::info);
    EXPECT_EQ(panel->emptyState().settings().title, QStringLiteral("This isn't available yet."));
    EXPECT_EQ(panel->emptyState().button(), nullptr);
}

TEST_F(RpcErrorPanelTest, ATimeoutReconnectsBeforeRetryingAndTakesOneTapAtATime) {
    auto panel =
        panelFor(std::make_exception_ptr(RpcTimeoutException(22, std::chrono::seconds(15))));
    EXPECT_EQ(panel->emptyState().settings().glyph, DesignIcons::error);
    SecondaryButton* button = panel->emptyState().button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), QStringLiteral("Retry"));

    button->activate();
    button->activate(); // refused while the first retry runs
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(retries, 0) << "not before the reconnection";
    // Opening the gate resumes the waiting reconnection within this call, so the retry has
    // happened by the next line.
    reconnected.open();
    EXPECT_EQ(retries, 1);
}

TEST_F(RpcErrorPanelTest, OtherFailuresRetryAtOnce) {
    for (auto error : {std::make_exception_ptr(RpcServerException(22, 500)),
                       std::make_exception_ptr(std::runtime_error("disk full"))}) {
        // The fixture lives through both passes, so the counters must start again from zero.
        retries = reconnects = 0;
        auto panel = panelFor(error);
        EXPECT_EQ(panel->emptyState().settings().title, QStringLiteral("Something went wrong."));
        panel->emptyState().button()->activate();
        EXPECT_EQ(reconnects, 0);
        EXPECT_EQ(retries, 1);
    }
}

TEST_F(RpcErrorPanelTest, AsyncBodyShowsSpinnerPanelOrContent) {
    auto* content = new QWidget;
    AsyncBody body(content, [this] { ++retries; });
    body.resize(360, 480);
    body.show();
    body.setState(true, nullptr);
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(body.errorPanel(), nullptr);

    // Set while no panel exists: the body has to keep the reconnection until an error makes it
    // build one.
    body.setReconnect([this]() -> QCoro::Task<void> {
        ++reconnects;
        co_return;
    });
    body.setState(false, std::make_exception_ptr(RpcUnavailableException(22, QString())));
    ASSERT_NE(body.errorPanel(), nullptr);
    EXPECT_TRUE(body.errorPanel()->isVisible());
    EXPECT_FALSE(content->isVisible());
    body.errorPanel()->emptyState().button()->activate();
    EXPECT_EQ(reconnects, 1) << "the body gives its panel the reconnection it was given";
    EXPECT_EQ(retries, 1);

    body.setState(false, nullptr);
    EXPECT_EQ(body.errorPanel(), nullptr);
    EXPECT_TRUE(content->isVisible());
}

} // namespace TOVIK_UNITY_ID
} // namespace
