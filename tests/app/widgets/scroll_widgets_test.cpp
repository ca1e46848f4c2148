// The kit's scrolling pieces: the overlay scrollbar, the scroll-to-bottom button and the
// keyboard-aware scroll view, driven by real mouse input and virtual time.

#include "app/core/design/design_motion.h"
#include "app/core/platform/device.h"
#include "app/l10n/app_localizations.h"
#include "app/models/keyboard.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/keyboard_insets.h"
#include "app/widgets/scroll_to_max.h"
#include "app/widgets/unread_badge.h"
#include "tests/app/ui_switches.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/window/x_keyboard.h"

#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// At the default height, a 400 high view can scroll by 3000 - 400 = 2600.
QWidget* tallContent(int height = 3000) {
    auto* content = new QWidget;
    content->setFixedHeight(height);
    return content;
}

// Sends one wheel event to the middle of the target. Delivery is synchronous, so a test may check
// the result on the next line. A mouse notch has an angle and no phase; a touchpad step also has
// pixels and belongs to a begin, update, end sequence.
void wheel(QWidget& target, QPoint angle, QPoint pixels, Qt::ScrollPhase phase) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QWheelEvent event(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(&target, &event);
}

class ScrollbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 400);
        view =
            new vexo::ScrollView(&window, nullptr, std::make_shared<vexo::BouncingScrollPhysics>());
        view->setGeometry(window.rect());
        view->setContent(tallContent());
        bar = new DesktopScrollbar(*view);
        window.show();
    }
    // Runs frames until no animation asks for another. The cap of 300 keeps a motion that never
    // ends from hanging the test; the checks that follow then fail instead.
    void settle() {
        for (int i = 0; i < 300 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }

    // Declared before the window so that it outlives the widgets, which are destroyed first.
    FakeTime time;
    QWidget window;
    vexo::ScrollView* view = nullptr;
    DesktopScrollbar* bar = nullptr;
};

TEST_F(ScrollbarTest, ShowsWhileScrollingAndFadesAfterIdle) {
    EXPECT_FALSE(bar->thumbShown());
    wheel(*view, {0, -120}, {}, Qt::NoScrollPhase); // one notch down: an animated jump
    EXPECT_TRUE(bar->thumbShown());
    settle();
    EXPECT_EQ(view->position().pixels(), vexo::ScrollView::kWheelStep);
    EXPECT_TRUE(bar->thumbShown());
    time.advance(1100ms);
    EXPECT_EQ(bar->opacity(), 1);
    time.advance(100ms); // 1200 ms after the scroll ended: a 250 ms fade
    // 120 ms into a 250 ms fade the opacity lies strictly between its ends; the 200 ms that follow
    // carry it past the end.
    runFrames(time, 120ms);
    EXPECT_GT(bar->opacity(), 0);
    EXPECT_LT(bar->opacity(), 1);
    runFrames(time, 200ms);
    EXPECT_FALSE(bar->thumbShown());
    // The thumb's share of its 394 track is the visible share of the content: 394 * 400 / 3000 is
    // about 52.5, above the floor of 36. The floor would take over once the content is higher than
    // about 4378.
    EXPECT_EQ(bar->thumbRect().height(), std::max(36.0, 394 * 400.0 / 3000));
}

TEST_F(ScrollbarTest, TheThumbThickensWhilePressedAndDragsTheContent) {
    // Scrolling first brings the thumb into view, so that there is something to grip.
    wheel(*view, {0, -120}, {}, Qt::NoScrollPhase);
    settle();
    const QRectF thumb = bar->thumbRect();
    EXPECT_EQ(thumb.width(), DesktopScrollbar::kThickness);
    // The mouse events go to the native window, so Qt's own hit testing decides which widget gets
    // them. The grip is passed on unmapped, which relies on the thumb's rectangle matching window
    // coordinates.
    QWindow* handle = window.windowHandle();
    const QPoint grip = thumb.center().toPoint();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    // The extra 20 ms take the thickness past the end of its animation, as the next check wants
    // the exact final value.
    runFrames(time, motion().state.nominalDuration() + 20ms);
    EXPECT_EQ(bar->thickness(), DesktopScrollbar::kPressedThickness);
    QTest::mouseMove(handle, grip + QPoint(0, 50));
    // The 80 is the offset left by the wheel notch. In proportion, a thumb of about 52.5 has some
    // 341 of track to cover 2600 of content, so 50 of drag is worth roughly 380; asking for more
    // than 100 leaves ample room.
    EXPECT_GT(view->position().pixels(), 80 + 50 * 2); // the content moves faster than the thumb
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 50));
    runFrames(time, motion().state.nominalDuration() + 20ms);
    EXPECT_EQ(bar->thickness(), DesktopScrollbar::kThickness);
}

TEST_F(ScrollbarTest, APhasedTouchpadScrollIsADragThatFlingsAtItsEnd) {
    view->position().jumpTo(1000);
    wheel(*view, {}, {}, Qt::ScrollBegin);
    // Five steps of 30 move the offset from 1000 to 1150. Time has to pass between them, since the
    // fling takes its speed from how fast the steps came.
    for (int i = 0; i < 5; ++i) {
        time.advance(10ms);
        wheel(*view, {0, -30}, {0, -30}, Qt::ScrollUpdate);
    }
    EXPECT_EQ(view->position().pixels(), 1150); // followed the fingers one to one
    wheel(*view, {}, {}, Qt::ScrollEnd);
    EXPECT_EQ(view->position().activity().kind(), vexo::ScrollActivityKind::ballistic);
    double last = view->position().pixels();
    double lastStep = 1e9;
    for (int i = 0; i < 10; ++i) {
        time.frame();
        const double step = view->position().pixels() - last;
        last = view->position().pixels();
        // The first two frames only set the baseline, because a step can be compared once the
        // motion is under way. From then on each step must be forward and shorter than the one
        // before.
        if (i > 1) {
            EXPECT_GT(step, 0) << i;
            EXPECT_LT(step, lastStep) << i; // decelerates
        }
        lastStep = step;
    }
    settle();
    // More than 150 beyond the point where the fingers let go, so the fling really carried the
    // content on.
    EXPECT_GT(view->position().pixels(), 1300);
}

// The stream's anchor, as far as the button is concerned.
class FakeStream : public ScrollToMaxTarget {
public:
    bool anchoredAtMax() const override { return atMax; }
    vexo::Emitter& anchorChanges() override { return changes; }
    void scrollToMax() override { ++scrolled; }

    // The state is written before the listeners hear of it, because they read it back through
    // anchoredAtMax while being notified.
    void setAnchored(bool anchored) {
        atMax = anchored;
        changes.notifyListeners();
    }

    bool atMax = true;
    int scrolled = 0;
    vexo::PublicEmitter changes;
};

TEST(ScrollToMax, AppearsAtOnceFadesOutAndTakesTaps) {
    FakeTime time;
    FakeStream stream;
    // The stream and the count are declared before the window, so they outlive the button that
    // refers to them.
    vexo::ValueEmitter<int> unread(0);
    QWidget window;
    window.resize(200, 200);
    auto* button = new ScrollToMax(stream, unread, &window);
    button->setGeometry(QRect(QPoint(80, 80), button->sizeHint()));
    window.show();
    EXPECT_EQ(button->opacity(), 0);
    EXPECT_FALSE(button->isVisible());

    stream.setAnchored(false);
    EXPECT_EQ(button->opacity(), 1); // at once
    EXPECT_TRUE(button->isVisible());
    // The point is mapped to the window and clicked there, so the click also proves that the
    // button lies where it is drawn and nothing covers it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->fab().button().mapTo(&window, QPoint(18, 18)));
    EXPECT_EQ(stream.scrolled, 1);

    stream.setAnchored(true);
    // One frame lets the fade start; the next then lands halfway through it.
    time.frame();
    time.frame(motion().state.nominalDuration() / 2);
    EXPECT_GT(button->opacity(), 0);
    EXPECT_LT(button->opacity(), 1);
    runFrames(time, motion().state.nominalDuration());
    EXPECT_EQ(button->opacity(), 0);
    EXPECT_FALSE(button->isVisible());
}

TEST(ScrollToMax, ShowsTheUnreadCountOverItsTopEdge) {
    FakeTime time;
    FakeStream stream;
    // Set directly, without a notification, so the button has to read the state when it is built.
    stream.atMax = false;
    vexo::ValueEmitter<int> unread(0);
    ScrollToMax button(stream, unread);
    button.resize(button.sizeHint());
    const UnreadBadge& badge = button.fab().badge();
    // The button itself is not shown in this test, so isVisible would be false in any case.
    // isVisibleTo asks whether the badge would appear if the button did.
    EXPECT_FALSE(badge.isVisibleTo(&button));
    struct Case {
        int count;
        const char* label;
    };
    // 99 is the last count written out; the case beyond it gets the short form.
    for (const Case& c : {Case{1, "1"}, Case{99, "99"}, Case{120, "99+"}}) {
        unread.setValue(c.count);
        // The badge can change the size the button asks for, so it is resized again before the
        // geometry is read.
        button.resize(button.sizeHint());
        EXPECT_TRUE(badge.isVisibleTo(&button)) << c.count;
        EXPECT_EQ(UnreadBadge::label(badge.count()), QString::fromUtf8(c.label));
        const QRect circle = button.fab().button().geometry();
        EXPECT_EQ(badge.geometry().top(), circle.top() - 6) << c.count;
        // The tolerance of 1 absorbs rounding when the badge and the circle differ in width by an
        // odd number.
        EXPECT_NEAR(badge.geometry().center().x(), circle.center().x(), 1) << c.count;
    }
    unread.setValue(0);
    EXPECT_FALSE(badge.isVisibleTo(&button));
}

TEST(ScrollToMax, TooltipInBothLanguages) {
    FakeTime time;
    FakeStream stream;
    vexo::ValueEmitter<int> unread(3);
    ScrollToMax button(stream, unread);
    EXPECT_EQ(button.fab().button().tooltipText(), QStringLiteral("Scroll to Bottom"));
    // The language changes after the button was built, so its tooltip must not be fixed at
    // construction.
    LanguageScope chinese("zh");
    EXPECT_EQ(button.fab().button().tooltipText(), QStringLiteral("回到底部"));
}

TEST(KeyboardScrollView, PadsTheFormClearOfTheEmojiPanel) {
    FakeTime time;
    // No keyboard functions and empty insets leave the system out of it: what adds to the form's
    // bottom padding comes from the view padding and the emoji panel. Each object refers to
    // earlier ones, so the order of these declarations matters.
    vexo::XKeyboard tracker{vexo::KeyboardFunctions{}};
    vexo::XInsets insets{[] { return vexo::EdgeInsets{}; }};
    vexo::ManualAppLifecycle lifecycle;
    Device device{{}, insets, lifecycle};
    Keyboard keyboard{tracker, device};
    device.viewPadding().setValue({0, 0, 0, 12});

    auto* form = new QWidget;
    form->setFixedHeight(500);
    KeyboardScrollView view(keyboard, device, form, QMargins(16, 8, 16, 10));
    view.resize(300, 400);
    view.show();
    EXPECT_EQ(view.contentPadding(), QMargins(16, 8, 16, 10 + 12));
    // The content is 8 + 500 + 22 = 530 high in a view of 400, which leaves 130 to scroll.
    EXPECT_EQ(view.scrollView().position().maxScrollExtent(), 8 + 500 + 22 - 400);

    keyboard.showEmojiKeyboard(); // 280 high
    // The panel's height takes the place of the 12 of view padding and is not added to it: 290,
    // not 302. The extent grows to 8 + 500 + 290 - 400 = 398.
    EXPECT_EQ(view.contentPadding().bottom(), 10 + 280);
    EXPECT_EQ(view.scrollView().position().maxScrollExtent(), 8 + 500 + 290 - 400);
    keyboard.hideEmojiKeyboard();
    EXPECT_EQ(view.contentPadding().bottom(), 10 + 12);
}

} // namespace TOVIK_UNITY_ID
} // namespace
