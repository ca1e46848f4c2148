/*
 * Checks motion at two levels. The transition functions are first asked for single frames at a
 * fixed point of an animation, then used by screens in a real stack, where pixels and pointer
 * targets are probed partway and after settling. The rest covers a box that animates to its
 * child's size hint and a pane whose settings reach the page inside it. Time comes from a fake
 * clock whose first frame only starts an animation, so timed checks run a plain frame before the
 * one with a duration.
 */
#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/motion_size.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/transitions.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/screen_stack.h"

#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The least a screen can be, an empty widget, for slots and stacks where the content does not
// matter.
class PlainScreen : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// A slot at a given point of its animation, in a stack of the given width.
struct SlotAt {
    // The value is the point of the animation from 0 (away) to 1 (at rest). Only the width varies
    // between tests, as it decides between sliding and fading; the height is always 500.
    SlotAt(double width, double value) : slot(std::make_shared<PlainScreen>(), 240ms, value) {
        slot.setArea(QSize(static_cast<int>(width), 500));
    }
    // Runs the controller in a direction and leaves it mid-way (at `value` when it was there).
    void running(bool forward) {
        // Starting the controller sets only the direction. The value stays put until a frame runs,
        // and the tests read the slot before that.
        if (forward) {
            slot.controller().forward();
        } else {
            slot.controller().reverse();
        }
    }
    vexo::ScreenSlot slot;
};

TEST(TovikTransitions, PushSlidesOnNarrowWindowsAndFadesOnWideOnes) {
    FakeTime time;
    const double a = curves::easeInOutCubic(0.4);
    struct Case {
        const char* name;
        double width;
        bool forward;
        bool modal;
        vexo::TransitionFrame expected;
    };
    // The widths 599 and 600 sit on either side of the switch from sliding to fading. Expected
    // frames list offsetX as a share of the width, offsetY, opacity and whether input is absorbed.
    // A page on its way out absorbs input in every case, an entering one only when modal.
    const Case cases[] = {
        {"narrow entering", 599, true, false, {1 - a, 0, 1, false}},
        {"narrow leaving", 599, false, false, {1 - a, 0, 1, true}},
        {"wide entering", 600, true, false, {0, 0, a, false}},
        {"wide leaving: no fade-out", 600, false, false, {0, 0, 1, true}},
        {"modal entering", 599, true, true, {1 - a, 0, 1, true}},
        {"modal wide entering", 900, true, true, {0, 0, a, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotAt at(c.width, 0.4);
        at.running(c.forward);
        const vexo::TransitionFrame frame = TovikTransitions::push(at.slot, c.modal);
        EXPECT_NEAR(frame.offsetX, c.expected.offsetX, 1e-9);
        EXPECT_EQ(frame.offsetY, 0);
        EXPECT_NEAR(frame.opacity, c.expected.opacity, 1e-9);
        EXPECT_EQ(frame.absorbsPointers, c.expected.absorbsPointers);
    }
    // At rest: in place, fully visible, taking input, modal or not.
    SlotAt rest(400, 1.0);
    // The controller was never started here, so even the modal flag must leave the frame at its
    // defaults.
    EXPECT_EQ(TovikTransitions::push(rest.slot, true), vexo::TransitionFrame{});
}

TEST(TovikTransitions, SlideDialogAndSheetCurvesAndInput) {
    FakeTime time;
    SlotAt wide(900, 0.3);
    wide.running(true);
    const vexo::TransitionFrame slide = TovikTransitions::slide(wide.slot);
    EXPECT_NEAR(slide.offsetX, 1 - curves::easeInOutCubic(0.3), 1e-9) << "slides on wide too";
    EXPECT_EQ(slide.opacity, 1);
    EXPECT_FALSE(slide.absorbsPointers);
    // Same slot and same value with only the direction turned round, so the change in absorbing
    // input comes from the direction alone.
    wide.running(false);
    EXPECT_TRUE(TovikTransitions::slide(wide.slot).absorbsPointers);

    SlotAt dialog(400, 0.3);
    dialog.running(true);
    // The motion token picks the curve: the same slot at 0.3 gives easeOut with the fade token and
    // easeOutCubic with the sheet token below.
    const vexo::TransitionFrame fade = TovikTransitions::dialog(dialog.slot, motion().fade);
    EXPECT_NEAR(fade.opacity, curves::easeOut(0.3), 1e-9);
    EXPECT_EQ(fade.offsetX, 0);
    EXPECT_TRUE(fade.absorbsPointers) << "modal while it runs";
    EXPECT_NEAR(TovikTransitions::dialog(dialog.slot, motion().sheet).opacity,
                curves::easeOutCubic(0.3), 1e-9);
    SlotAt shown(400, 1.0);
    EXPECT_FALSE(TovikTransitions::dialog(shown.slot, motion().fade).absorbsPointers);

    SlotAt sheetSlot(400, 0.5);
    sheetSlot.running(true);
    SheetTransition sheet(new QWidget, {.onTapOutside = [] {}});
    // The returned frame leaves the whole slot in place and opaque. The movement is written into
    // the sheet as its progress, so that the barrier need not slide along.
    const vexo::TransitionFrame frame = TovikTransitions::sheet(sheetSlot.slot, sheet);
    EXPECT_EQ(frame.offsetX, 0);
    EXPECT_EQ(frame.opacity, 1);
    EXPECT_TRUE(frame.absorbsPointers);
    EXPECT_NEAR(sheet.progress(), curves::easeOutCubic(0.5), 1e-9);
}

TEST(TovikTransitions, BackSwipeDrivesThePushedPageInsteadOfTheCurve) {
    FakeTime time;
    SlotAt at(400, 0.7);
    at.slot.setGesture(std::make_shared<vexo::TrackingGesture>());
    // With a gesture set the offset is linear, 1 - 0.7 = 0.3, with no easing, so the page stays
    // under the finger.
    EXPECT_NEAR(TovikTransitions::push(at.slot).offsetX, 0.3, 1e-9) << "follows the finger";
}

// ---- In a screen stack ----

// A page that counts the clicks its button gets, shown with the push transition.
class PushedPage : public vexo::Screen {
public:
    // Without a colour the default QColor is invalid, and the page keeps the palette it inherits.
    explicit PushedPage(bool modal, QColor colour = {}) : _modal(modal), _colour(colour) {}

    QWidget* buildPresenter(QWidget* parent) override {
        auto* page = new QWidget(parent);
        // A plain child widget does not paint its background by itself. Without this the page
        // beneath would show through and the pixel checks would see no fade.
        page->setAutoFillBackground(true);
        if (_colour.isValid()) {
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, _colour);
            page->setPalette(palette);
        }
        return page;
    }
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override {
        return TovikTransitions::push(slot, _modal);
    }
    std::chrono::milliseconds transitionDuration() const override {
        // Taken from the same token as the transition, so that duration and curve belong together.
        return motion().push.duration();
    }

private:
    bool _modal;
    QColor _colour;
};

// A sheet with a plain 120 high child; Escape closes it.
class TestSheet : public vexo::Screen {
public:
    explicit TestSheet(bool dim) : _dim(dim) {}

    QWidget* buildPresenter(QWidget* parent) override {
        auto* child = new QWidget;
        child->setMinimumSize(300, 120);
        child->setAutoFillBackground(true);
        // Kept because buildTransition needs the widget again. The presenter must therefore be
        // built before the first transition frame is asked for.
        _sheet = new SheetTransition(child, {.onTapOutside = popAction(), .dim = _dim}, parent);
        return _sheet;
    }
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override {
        return TovikTransitions::sheet(slot, *_sheet);
    }
    std::chrono::milliseconds transitionDuration() const override {
        return motion().sheet.duration();
    }
    bool closesOnEscape() const override { return true; }

    SheetTransition* sheet() const { return _sheet; }

private:
    bool _dim;
    // The widget is deleted by its parent, not by the screen. QPointer turns null then, while
    // tests may still hold the screen.
    QPointer<SheetTransition> _sheet;
};

// Puts a stack with a home page into a 400 by 500 window, narrow enough for pushed pages to slide.
// Tests change the configuration with show(), step or settle the clock, and look at what lies
// under a point.
class TransitionStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 500);
        stack = new vexo::ScreenStack({.home = home}, &window);
        stack->setGeometry(window.rect());
        // Covers the whole home page, so a pointer that gets through to the home hits this widget
        // and can be told from one that was stopped.
        homeButton = new QWidget(stack->presenterOf(*home));
        homeButton->setGeometry(0, 0, 400, 500);
        showActive(window);
        settle();
        // Sampled only once everything has settled, or a frame in motion would become the
        // reference.
        plain = pixelAt(window, QPointF(5, 5));
    }
    void TearDown() override { designColors().setPalette(Palette::light()); }

    void settle() {
        // The limit of 100 frames ends the loop even if an animation never stops asking for
        // frames.
        for (int i = 0; i < 100 && time.wantsFrames(); ++i) {
            time.frame();
        }
    }
    void show(std::vector<vexo::ScreenPtr> screens) {
        // Describes the whole stack above the home, not one more screen. Screens left out are
        // dismissed, so an empty list leads back to the home.
        stack->setConfiguration({.home = home, .stack = std::move(screens)});
    }
    // The widget a pointer at `at` of the window reaches.
    QWidget* hit(QPoint at) { return window.childAt(at); }

    FakeTime time;
    QWidget window;
    std::shared_ptr<PlainScreen> home = std::make_shared<PlainScreen>();
    vexo::ScreenStack* stack = nullptr;
    QWidget* homeButton = nullptr;
    QColor plain; // the home page where nothing covers it
};

TEST_F(TransitionStackTest, LeavingPageAndEnteringModalPageTakeNoPointerInput) {
    auto modal = std::make_shared<PushedPage>(true);
    show({modal});
    time.frame();
    time.frame(60ms);
    QWidget* presenter = stack->presenterOf(*modal);
    const QPoint middle(390, 250); // right edge: the page has slid in this far already
    // Without this the next check could pass merely because the page had not yet reached the
    // point.
    ASSERT_TRUE(stack->entryWidget(*modal)->geometry().contains(middle));
    EXPECT_FALSE(presenter->isAncestorOf(hit(middle)) || hit(middle) == presenter)
        << "a modal page takes no pointer input during its entrance";
    settle();
    EXPECT_EQ(hit(middle), presenter) << "settled: it takes input again";

    auto page = std::make_shared<PushedPage>(false);
    show({page});
    settle();
    EXPECT_EQ(hit(QPoint(200, 250)), stack->presenterOf(*page));
    // The page was settled at full cover, so 30 ms into its exit it still lies over x = 399, the
    // last column of the window.
    show({});
    time.frame();
    time.frame(30ms);
    QWidget* reached = hit(QPoint(399, 250));
    EXPECT_NE(reached, stack->presenterOf(*page)) << "a page being dismissed cannot be tapped";
    // Together with the check above this means the tap is swallowed: it reaches neither page.
    EXPECT_NE(reached, homeButton) << "nor does the tap fall through to the page beneath";
    settle();
    EXPECT_EQ(hit(QPoint(200, 250)), homeButton);
}

TEST_F(TransitionStackTest, WidePushFadesInWhereItStands) {
    // 800 is above the limit of 600, so this push fades instead of sliding.
    window.resize(800, 500);
    stack->setGeometry(window.rect());
    const QColor ink(20, 20, 20);
    auto page = std::make_shared<PushedPage>(false, ink);
    show({page});
    time.frame();
    time.frame(120ms);
    EXPECT_EQ(stack->entryWidget(*page)->geometry().left(), 0);
    const QColor fading = pixelAt(window, QPointF(400, 250));
    // The two checks bracket the blend: at least 20 darker than the bare home page and at least 20
    // lighter than the ink. A page that was absent or already opaque would fail one of them.
    EXPECT_LT(fading.lightness(), plain.lightness() - 20) << "fading in over the home page";
    EXPECT_GT(fading.lightness(), ink.lightness() + 20) << "not fully there yet";
    settle();
    EXPECT_EQ(pixelAt(window, QPointF(400, 250)), ink);
}

TEST_F(TransitionStackTest, SheetSlidesUpAndClosesOnItsBarrierOrEscape) {
    for (const bool dim : {true, false}) {
        SCOPED_TRACE(dim ? "dimmed" : "transparent");
        auto sheet = std::make_shared<TestSheet>(dim);
        show({sheet});
        time.frame();
        time.frame(110ms);
        QWidget* child = sheet->sheet()->child();
        // At rest the top of the 120 high child is at 500 - 120 = 380. A larger value means it is
        // still lower down.
        EXPECT_GT(child->geometry().top(), 500 - 120) << "still rising";
        settle();
        // Centred in the width, (400 - 300) / 2 = 50, and resting on the bottom edge.
        EXPECT_EQ(child->geometry(), QRect(50, 380, 300, 120)) << "bottom centre";
        // The corner is outside the sheet and shows only the barrier over the home page. It must
        // differ from the plain colour when dimmed and match it exactly when not.
        EXPECT_EQ(pixelAt(window, QPointF(5, 5)) != plain, dim);

        // A tap on the sheet itself does not close it; one above it does.
        clickIn(window, QPoint(200, 450));
        EXPECT_FALSE(sheet->popped());
        // Above the sheet's top at 380, so on the barrier, which closes the sheet even when it is
        // transparent.
        clickIn(window, QPoint(200, 100));
        EXPECT_TRUE(sheet->popped());
        // The test removes the popped sheet from the configuration itself, so the next round
        // starts from the bare home page.
        show({});
        settle();
    }

    auto sheet = std::make_shared<TestSheet>(true);
    show({sheet});
    settle();
    key(*stack, Qt::Key_Escape);
    EXPECT_TRUE(sheet->popped());
}

// ---- MotionSize ----

class Resizable : public QWidget {
public:
    QSize hint{100, 40};
    QSize sizeHint() const override { return hint; }
    void grow(QSize to) {
        hint = to;
        // Tells the parent that the hint changed. Qt delivers this as a posted event, which is why
        // the tests call processEvents before they look for an animation.
        updateGeometry();
    }
};

TEST(MotionSizeTest, AnimatesToTheChildsNewSizeWithTheToken) {
    FakeTime time;
    auto* child = new Resizable;
    MotionSize box(motion().state, Qt::AlignBottom | Qt::AlignHCenter, child);
    box.show();
    EXPECT_EQ(box.sizeHint(), QSize(100, 40));
    child->grow({100, 120});
    QApplication::processEvents();
    EXPECT_TRUE(box.isAnimating());
    time.frame();
    time.frame(80ms);
    // 80 ms is half of the token's 160 ms, so the height is 40 plus the eased half of the 80 it
    // has to grow. The tolerance covers rounding to whole pixels.
    EXPECT_NEAR(box.currentSize().height(), 40 + 80 * curves::easeInOut(0.5), 0.5);
    // No layout manages the box here, so the test gives it the size it currently asks for.
    box.resize(box.sizeHint());
    EXPECT_EQ(child->geometry().bottom(), box.height() - 1) << "anchored at the bottom";
    time.frame(80ms);
    EXPECT_EQ(box.sizeHint(), QSize(100, 120));
    EXPECT_FALSE(box.isAnimating());
}

TEST(MotionSizeTest, ReducedMotionJumpsInOneFrame) {
    FakeTime time;
    motion().setReducedMotion(true);
    // Even a jump keeps a duration, one microsecond, so it still goes through the normal animation
    // path.
    EXPECT_EQ(motionSizeDuration(motion().state), 1us) << "never zero";
    auto* child = new Resizable;
    MotionSize box(motion().state, Qt::AlignCenter, child);
    box.show();
    child->grow({180, 40});
    QApplication::processEvents();
    // One frame starts the animation, and the next is already past the single microsecond.
    time.frame();
    time.frame();
    EXPECT_EQ(box.sizeHint(), QSize(180, 40));
    // The setting is shared with other tests and has to be put back. The normal duration of 160 ms
    // is then checked as well.
    motion().setReducedMotion(false);
    EXPECT_EQ(motionSizeDuration(motion().state), 160ms);
}

// ---- DetailPane ----

TEST(DetailPaneTest, ScaffoldsFollowChangesOfThePane) {
    FakeTime time;
    DetailPane pane(std::nullopt, false);
    auto* page = new PageScaffold(
        {.form = PageHeader::Form::bar, .title = QStringLiteral("Devices"), .onBack = [] {}});
    page->setBody(new QWidget);
    pane.setChild(page);
    pane.resize(900, 600);
    pane.show();
    // The page has an onBack handler and still shows no control, because the pane was created as
    // not stacked.
    EXPECT_EQ(page->header().backControl(), nullptr) << "a root of the pane has no back";
    EXPECT_EQ(page->body()->width(), 900);

    // The pane changes under a page that already exists, which must update without being built
    // again.
    pane.setStacked(true);
    EXPECT_NE(page->header().backControl(), nullptr);
    pane.setMaxWidth(640);
    EXPECT_EQ(page->body()->width(), 640);
    // The space left over is split evenly: (900 - 640) / 2 = 130.
    EXPECT_EQ(page->body()->x(), 130) << "centred";
    // The static lookups start from a widget inside the page and must find the values of the pane
    // around it.
    EXPECT_EQ(DetailPane::maxWidthOf(*page->body()), 640);
    EXPECT_TRUE(DetailPane::stacks(*page->body()));
}

TEST(DetailPaneTest, BarFormBacksWithTheChevronAndClickingItGoesBack) {
    FakeTime time;
    int backs = 0;
    PageScaffold page({.form = PageHeader::Form::bar,
                       .title = QStringLiteral("Password"),
                       .onBack = [&] { ++backs; }});
    page.setBody(new QWidget);
    page.resize(400, 300);
    showActive(page);
    QWidget* back = page.header().backControl();
    ASSERT_NE(back, nullptr);
    // Compares the full class name from the meta object, namespace included, so a subclass would
    // not pass.
    EXPECT_STREQ(back->metaObject()->className(), "tovik::BackChevronControl");
    // The control's centre is mapped to page coordinates, because the click is given relative to
    // the page.
    clickIn(page, back->mapTo(&page, back->rect().center()));
    EXPECT_EQ(backs, 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
