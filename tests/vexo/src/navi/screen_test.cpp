/*
 * Checks what a result screen does around its pop and what two screen transitions draw. The hooks
 * are called by hand beside the pops, so counts kept in the hooks can be compared with counts kept
 * in the host's actions. The transition cases run a slot's controller on fake time and stop
 * halfway, where the curve gives the expected offset and opacity.
 */
#include "tests/support/fake_time.h"
#include "vexo/src/anim/curves.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/screen_transitions.h"

#include <QWidget>

#include <gtest/gtest.h>

using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A screen with the defaults, whose hooks call the defaults as overrides must.
class PlainScreen : public vexo::ResultScreen<QString> {
public:
    int detaches = 0;
    int removals = 0;
    void onDetach() override {
        ++detaches;
        ResultScreen::onDetach();
    }
    void onRemoved() override {
        ++removals;
        ResultScreen::onRemoved();
    }
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

TEST(Screen, HostActionsRunOnceEvenWhenHooksRunAgain) {
    auto screen = std::make_shared<PlainScreen>();
    int detachActions = 0;
    int removalActions = 0;
    screen->setDetachAction([&] { ++detachActions; });
    screen->removed([&] { ++removalActions; });

    screen->onRemoved(); // not popped yet: nothing, and the action stays
    EXPECT_EQ(removalActions, 0);

    screen->pop(QStringLiteral("first"));
    screen->pop(QStringLiteral("second"));
    // The first pop has already detached the screen and the second adds nothing, so this direct
    // call brings the hook count to 2 while the action stays at 1.
    screen->onDetach();
    screen->onRemoved();
    screen->onRemoved();

    EXPECT_EQ(detachActions, 1);
    EXPECT_EQ(removalActions, 1);
    EXPECT_EQ(screen->detaches, 2); // the hook ran twice, its action once
    EXPECT_TRUE(screen->popped());
}

TEST(Screen, ResultAskedForAfterAnUnwatchedPopIsNothing) {
    auto screen = std::make_shared<PlainScreen>();
    // Nobody has taken the future or the result state yet, so the string is not kept for a later
    // caller.
    screen->pop(QStringLiteral("lost"));
    auto result = screen->future();
    EXPECT_TRUE(result.isCompleted());
    EXPECT_EQ(result.result(), std::nullopt);
}

TEST(Screen, ResultOfAnotherTypeReadsAsNothing) {
    auto screen = std::make_shared<PlainScreen>();
    // Taking the state before the pop is what keeps the string: the int view completes empty,
    // while a QString future made afterwards still reads it.
    vexo::ScreenFuture<int> wrongType(screen->resultState());
    screen->pop(QStringLiteral("text"));
    EXPECT_TRUE(wrongType.isCompleted());
    EXPECT_EQ(wrongType.result(), std::nullopt);
    EXPECT_EQ(screen->future().result(), QStringLiteral("text"));
}

TEST(Screen, PopActionOutlivesItsScreenHarmlessly) {
    auto screen = std::make_shared<PlainScreen>();
    auto close = screen->popAction();
    close();
    EXPECT_TRUE(screen->popped());
    screen.reset();
    close();
}

TEST(Screen, Defaults) {
    PlainScreen screen;
    EXPECT_EQ(screen.transitionDuration(), 300ms);
    EXPECT_FALSE(screen.handleBack());
    EXPECT_TRUE(screen.canPop());
    EXPECT_TRUE(screen.canSwipeBack());
    EXPECT_FALSE(screen.closesOnEscape());
    EXPECT_EQ(screen.supportedOrientations().size(), 4u);
    PlainScreen other;
    EXPECT_TRUE(screen.equals(screen));
    EXPECT_FALSE(screen.equals(other));
}

TEST(ScreenTransitions, ResponsiveFadesOnWideWindowsAndSlidesOnNarrowOnes) {
    FakeTime time;
    auto screen = std::make_shared<PlainScreen>();
    struct Case {
        int width;
        bool exiting;
        double offsetX;
        double opacity;
    };
    // Entering or leaving, the controller stands at 0.5 after 150 of 300 ms, so one curve value
    // serves all cases.
    const double shown = vexo::Curves::easeOut(0.5);
    const Case cases[] = {
        {599, false, 1 - shown, 1.0},
        {600, false, 0.0, shown},
        {599, true, 1 - shown, 1.0},
        {600, true, 0.0, 1.0}, // leaving a wide window: fully visible until removed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.exiting);
        // An exit starts fully shown at 1.0, so that reverse() has the whole way to run.
        vexo::ScreenSlot slot(screen, 300ms, c.exiting ? 1.0 : 0.0);
        slot.setArea(QSize(c.width, 400));
        c.exiting ? slot.controller().reverse() : slot.controller().forward();
        // This frame only starts the animation's clock; the next one, 150 ms later, reaches the
        // halfway point.
        time.frame();
        time.frame(150ms);
        const auto frame = vexo::ScreenTransitions::responsive(slot);
        EXPECT_NEAR(frame.offsetX, c.offsetX, 1e-9);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9);
        const auto slide = vexo::ScreenTransitions::platformSlide(slot);
        EXPECT_NEAR(slide.offsetX, 1 - shown, 1e-9);
        EXPECT_EQ(slide.opacity, 1.0);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
