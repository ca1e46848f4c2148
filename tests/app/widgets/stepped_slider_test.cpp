// The stepped slider: where a tap lands, one change per step while dragging, the arrow keys and
// what assistive technology reads.

#include "app/widgets/stepped_slider.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <gtest/gtest.h>

using namespace tovik;
using namespace tovik::test;

namespace {
namespace TOVIK_UNITY_ID {

// stepX insets the first and last step by 14 at each side, so seven steps share six gaps of (328 -
// 2 * 14) / 6 = 50.
TEST(SteppedSliderGeometryTest, StepsSpreadBetweenTheInsetsAndATapPicksTheNearest) {
    // Seven steps on a 328 wide track: x(k) = 14 + 50k.
    EXPECT_DOUBLE_EQ(SteppedSlider::stepX(0, 7, 328), 14);
    EXPECT_DOUBLE_EQ(SteppedSlider::stepX(3, 7, 328), 164);
    EXPECT_DOUBLE_EQ(SteppedSlider::stepX(6, 7, 328), 314);
    struct Case {
        double x;
        int step;
    };
    // The switch between two steps lies halfway through a gap: 14 + 25 = 39 already belongs to
    // step 1, and 164 + 25 = 189 to step 4. seekStep itself does not clamp: (-50 - 14) / 50 =
    // -1.28 gives -1 and (400 - 14) / 50 = 7.72 gives 8, so a caller must limit the result before
    // using it as an index.
    const Case cases[] = {
        {14, 0},  {38.9, 0}, {39, 1},   {40, 1},  {164, 3}, {188.9, 3},
        {189, 4}, {314, 6},  {-50, -1}, {400, 8}, // beyond the ends: clamped when selected
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SteppedSlider::seekStep(c.x, 328, 7), c.step) << c.x;
    }
    // A width of 28 is just the two insets, which leaves a gap of zero between steps. The function
    // must answer 0 here instead of dividing by that gap.
    EXPECT_EQ(SteppedSlider::seekStep(20, 28, 7), 0) << "a track too narrow to hold steps";
}

class SteppedSliderTest : public ::testing::Test {
protected:
    SteppedSliderTest() {
        // The callback captures this and uses slider, so it must not run before make_unique has
        // returned and the member is assigned.
        slider = std::make_unique<SteppedSlider>(SteppedSlider::Settings{
            .count = 7,
            .index = 2,
            .onChanged =
                [this](int index) {
                    changes.push_back(index);
                    // Writing the index back lets later asserts on index() and the labels see the
                    // new step. setIndex must not report the change again, or the exact lists the
                    // tests compare with `changes` would hold extra entries.
                    slider->setIndex(index); // the parent takes every change
                },
            .labelOf = [](int index) { return QString::number(kSizes[std::size_t(index)]); },
            .semanticLabel = QStringLiteral("Message text size")});
        slider->resize(400, slider->sizeHint().height());
        showActive(*slider);
    }
    // Uses the slider's real track width, not the 400 of the widget. The 7 must match the count in
    // the settings.
    double xOf(int step) const {
        return SteppedSlider::stepX(step, 7, slider->trackRect().width());
    }
    double midY() const { return slider->trackRect().center().y(); }

    // The sizes are uneven (17, 19, 23, 26), so a test can tell a size from a position: index 2 is
    // size 16 and index 5 is size 23.
    static constexpr std::array<int, 7> kSizes = {14, 15, 16, 17, 19, 23, 26};
    std::unique_ptr<SteppedSlider> slider;
    std::vector<int> changes;
};

TEST_F(SteppedSliderTest, ATapAsksForTheStepUnderItOnlyWhenItDiffers) {
    // Both taps round to step 5. The second finds it already selected, so only one 5 is recorded.
    // The third, at x = 1, lies left of the first step and still picks step 0.
    click(*slider, {xOf(5) + 3, midY()});
    click(*slider, {xOf(5) - 3, midY()});
    click(*slider, {1, midY()});
    EXPECT_EQ(changes, (std::vector{5, 0}));
    EXPECT_EQ(slider->currentLabel(), QStringLiteral("14"));
}

TEST_F(SteppedSliderTest, ADragAsksOncePerStepItCrosses) {
    press(*slider, {xOf(2), midY()});
    // Moves of 3 px are far smaller than a gap, so no step is jumped over. The press on the
    // current step 2 asks nothing, and neither do the 20 px beyond step 6, so the way out records
    // 3, 4, 5, 6 and the way back 5, 4.
    for (double x = xOf(2); x <= xOf(6) + 20; x += 3) {
        mouse(*slider, QEvent::MouseMove, {x, midY()});
    }
    for (double x = xOf(6); x >= xOf(4); x -= 3) {
        mouse(*slider, QEvent::MouseMove, {x, midY()});
    }
    release(*slider, {xOf(4), midY()});
    EXPECT_EQ(changes, (std::vector{3, 4, 5, 6, 5, 4}));
}

TEST_F(SteppedSliderTest, ArrowKeysStepAndStopAtTheEnds) {
    struct Case {
        int key;
        int times;
        int expected;
    };
    // The rows build on each other, starting from index 2: one Right gives 3, five Ups reach 6 and
    // the last two do nothing, two Lefts give 4, and nine Downs stop at 0 after four. The row with
    // zero presses only checks that the index stays there.
    const Case cases[] = {{Qt::Key_Right, 1, 3},
                          {Qt::Key_Up, 5, 6},
                          {Qt::Key_Left, 2, 4},
                          {Qt::Key_Down, 9, 0},
                          {Qt::Key_Right, 0, 0}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.times; ++i) {
            key(*slider, c.key);
        }
        EXPECT_EQ(slider->index(), c.expected) << c.key;
    }
    // Of the 17 presses only 10 changed the index (1 + 3 + 2 + 4). Presses at an end report
    // nothing.
    EXPECT_EQ(changes, (std::vector{3, 4, 5, 6, 5, 4, 3, 2, 1, 0}));

    // At an end the arrow is still taken (it goes no further up the widget tree).
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // The slider stands at index 0, so Left cannot move it. The event is a local object sent
    // synchronously, which is why its accepted flag can be read right afterwards.
    QApplication::sendEvent(slider.get(), &left);
    EXPECT_TRUE(left.isAccepted());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &release);
    EXPECT_TRUE(release.isAccepted());
    // A key event starts out accepted, so a false flag here means it was explicitly ignored and Qt
    // may offer it to the parent.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &other);
    EXPECT_FALSE(other.isAccepted());
    EXPECT_EQ(changes.size(), 10U);
}

TEST_F(SteppedSliderTest, TheFocusRingShowsOnlyForKeyboardFocus) {
    slider->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(slider->showsFocusRing());
    // Setting focus on a widget that already has it brings no new focus event, so without this
    // step the Tab reason would never reach the slider.
    slider->clearFocus();
    slider->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(slider->showsFocusRing());
}

TEST_F(SteppedSliderTest, AssistiveTechnologyReadsTheLabelAndTheStep) {
    // Qt caches the interface and owns it, so the test must not delete it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(slider.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Message text size"));
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("16"));
    auto* actions = node->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The action takes the same route as a tap: it calls onChanged with 3, the parent sets that
    // index, and the value text then reads labelOf(3), which is 17.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("17"));
    EXPECT_EQ(changes, std::vector{3});
}

// Readers over AT-SPI see numbers only: the sizes the labels name, not the steps' positions.
TEST_F(SteppedSliderTest, AReaderGetsAndSetsTheSizeAsANumberAndStopsAtTheEnds) {
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(slider.get())->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 16);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 14);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 26);
    // 1 is the smallest distance between neighbouring sizes; 19 to 23 is 4.
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 1);
    struct Case {
        double asked;
        int step;
    };
    // A number picks the nearest size, not the nearest index. Between 19 and 23 the middle is 21,
    // so 21.5 goes to 23 (step 5) and 20.9 to 19 (step 4). Values outside 14 to 26 end at the
    // first or last step.
    const Case cases[] = {{23, 5}, {21.5, 5}, {20.9, 4}, {99, 6}, {-3, 0}, {14.4, 0}};
    for (const Case& c : cases) {
        value->setCurrentValue(c.asked);
        EXPECT_EQ(slider->index(), c.step) << c.asked;
    }
    // Six values give four changes, because 21.5 finds step 5 already selected and 14.4 finds step
    // 0.
    EXPECT_EQ(changes, (std::vector{5, 4, 6, 0})) << "a value on the current step asks nothing";

    auto* actions = QAccessible::queryAccessibleInterface(slider.get())->actionInterface();
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::increaseAction()})
        << "at the first step only up";
    // The index is set from outside, so the same interface must compute its action names afresh on
    // each call. An increase at the last step is then ignored.
    slider->setIndex(6);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::decreaseAction()});
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(slider->index(), 6);
}

TEST(SteppedSliderValueTest, StepsWhoseLabelsAreNoNumbersReadAsTheirPositions) {
    const QStringList labels{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")};
    // labelOf holds `labels` by reference, so the list is declared first and outlives the slider.
    SteppedSlider slider({.count = 3,
                          .index = 1,
                          .labelOf = [&](int index) { return labels.at(index); },
                          .semanticLabel = QStringLiteral("Size")});
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(&slider)->valueInterface();
    // With labels that do not parse as numbers the value falls back to the index, here 1 in a
    // range ending at count - 1 = 2. The value text still gives the label.
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 1);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&slider)->text(QAccessible::Value),
              QStringLiteral("M"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
