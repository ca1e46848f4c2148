// Settings cards and their rows, the switch's busy rules, and the pills' wrapping and hit
// testing, driven with real clicks in fake time.

#include "app/core/design/design_motion.h"
#include "app/widgets/pills.h"
#include "app/widgets/settings_rows.h"
#include "tests/app/widgets/kit_test_support.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace tovik;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// A row bound to a switch whose value the test holds, as a settings page would.
struct SwitchHolder {
    // Stands for the caller's stored value and starts equal to the binding's. It changes only
    // after a change has succeeded, so it can be compared with what the switch shows.
    bool held = false;
    int changes = 0;
    test::Gate gate;
    // Declared last, so the row goes before the gate and the counters its callback uses. The
    // callback holds this, so a holder must stay where it was built.
    std::unique_ptr<SettingsRow> row;

    SwitchHolder() {
        row = std::make_unique<SettingsRow>(SettingsRow::Settings{
            .switchBinding = SwitchBinding{false,
                                           [this](bool wanted) -> QCoro::Task<void> {
                                               // Counted before the wait, so a change shows as
                                               // started while it is still running. Resetting the
                                               // gate makes every change wait, even after an
                                               // earlier one left it open. When the gate opens with
                                               // a failure, the wait does not return normally, and
                                               // neither the held value nor the row is updated.
                                               ++changes;
                                               gate.reset();
                                               co_await gate;
                                               held = wanted;
                                               row->setSwitchValue(wanted);
                                           }},
            .title = QStringLiteral("Notifications")});
        row->resize(360, 52);
        test::showActive(*row);
    }
};

TEST(SettingsSwitch, BusyRulesOfAnAsynchronousChange) {
    // takes is how long the change runs before the gate opens, and spinnerBeforeEnd is what must
    // be seen at that moment. A failure ends with the value false, the one the holder began with.
    struct Case {
        const char* name;
        std::chrono::milliseconds takes;
        bool fails;
        bool spinnerBeforeEnd;
        bool endValue;
    };
    const std::vector<Case> cases{
        {"quick change", 200ms, false, false, true},
        {"just under the delay", 299ms, false, false, true},
        {"slow change", 1000ms, false, true, true},
        {"slow failure", 1000ms, true, true, false},
        {"quick failure", 100ms, true, false, false},
    };
    for (const auto& c : cases) {
        test::FakeTime time;
        SwitchHolder holder;
        TovikSwitch& control = *holder.row->switchControl();
        // The click runs the callback up to its wait, so the row is busy by the time the call
        // returns.
        test::click(*holder.row);
        ASSERT_TRUE(holder.row->isBusy()) << c.name;
        EXPECT_TRUE(control.isBusy()) << c.name;
        // Taps while the change runs are refused.
        test::click(*holder.row);
        // The keyboard has to be refused just like the pointer, or a second change would start
        // beside the first.
        test::key(*holder.row, Qt::Key_Space);
        EXPECT_EQ(holder.changes, 1) << c.name;
        time.advance(c.takes);
        // At 299 ms there is no spinner yet, at 1000 ms there is one: a short change passes
        // without a flicker.
        EXPECT_EQ(control.isSpinnerShown(), c.spinnerBeforeEnd) << c.name;
        // Ends the change with success or failure, and the row has to leave its busy state in both
        // cases.
        holder.gate.open(c.fails);
        EXPECT_FALSE(holder.row->isBusy()) << c.name;
        EXPECT_FALSE(control.isSpinnerShown()) << c.name;
        // A failed change leaves what the caller still holds.
        EXPECT_EQ(holder.held, c.endValue) << c.name;
        EXPECT_EQ(control.value(), c.endValue) << c.name;
        // Goes well beyond the delay. After a quick change that ended at 200 ms, a spinner timer
        // left running would fire here.
        time.advance(1s);
        EXPECT_FALSE(control.isSpinnerShown()) << c.name;
        // The next tap asks again.
        test::click(*holder.row);
        EXPECT_EQ(holder.changes, 2) << c.name;
        // Lets the second change finish, so no coroutine is left waiting on the holder's gate when
        // the holder is destroyed.
        holder.gate.open();
    }
}

TEST(SettingsSwitch, ThumbSlidesOverTheStateTokenOrJumpsUnderReducedMotion) {
    for (const bool reduced : {false, true}) {
        test::FakeTime time;
        // Reduced motion is a setting of the shared motion object, which outlives the switch, so
        // it is switched off again after the loop for the tests that follow.
        motion().setReducedMotion(reduced);
        TovikSwitch control(false);
        control.resize(control.sizeHint());
        test::showActive(control);
        control.setValue(true);
        // A single frame at 80 ms falls inside the slide, where a moving thumb lies between 0 and
        // 1, while under reduced motion it is already at 1. The further 100 ms bring both to the
        // end.
        time.frame(80ms);
        if (reduced) {
            EXPECT_DOUBLE_EQ(control.position(), 1.0);
        } else {
            EXPECT_GT(control.position(), 0.0);
            EXPECT_LT(control.position(), 1.0);
        }
        test::runFrames(time, 100ms);
        EXPECT_DOUBLE_EQ(control.position(), 1.0);
    }
    motion().setReducedMotion(false);
}

TEST(SettingsSwitch, AStandaloneSwitchAsksForTheNegatedValueAndADisplayOnlyOneTakesNoTap) {
    test::FakeTime time;
    std::vector<bool> asked;
    TovikSwitch control(true);
    // The switch reports the value it would like, here false as it holds true, and leaves its own
    // value alone until setValue is called.
    control.setOnChanged([&](bool value) { asked.push_back(value); });
    control.resize(control.sizeHint());
    test::showActive(control);
    EXPECT_EQ(control.sizeHint(), QSize(51, 48)); // the tap side reaches beyond the track
    test::click(control);
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_TRUE(control.value()); // the caller decides
    // Busy set from outside refuses taps too, so the list of requests stays at one.
    control.setBusy(true);
    test::click(control);
    EXPECT_EQ(asked.size(), 1u);

    // Without a callback there is nobody to ask, so the switch only displays its value and is not
    // active.
    TovikSwitch shown(false);
    shown.resize(shown.sizeHint());
    EXPECT_FALSE(shown.isActive());
}

TEST(SettingsSwitch, AScreenReaderHearsTheRowNamedByItsTitleAndToggledAsItsSwitch) {
    test::FakeTime time;
    SwitchHolder holder;
    // Qt keeps the interface and hands out the same one again, so the test must not delete it. Its
    // state is read anew in each check, which shows that it follows the row.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(holder.row.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::CheckBox) << "a toggle, not a plain button";
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Notifications"));
    EXPECT_EQ(row->childCount(), 0) << "the title and the switch are the row's one node";
    EXPECT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    EXPECT_FALSE(row->state().selected) << "on is not selected";
    // Moves the row to true without touching the value held by the test, so the next toggle asks
    // for false.
    holder.row->setSwitchValue(true);
    EXPECT_TRUE(row->state().checked);

    // A reader toggles it as a tap would: the change is asked for once, busy rules and all.
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::toggleAction()});
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The second toggle came while the first was waiting at the gate and was refused.
    EXPECT_EQ(holder.changes, 1);
    holder.gate.open();
    // The change asked for the negation of true, so once the gate opens the row reads as
    // unchecked.
    EXPECT_FALSE(row->state().checked);

    TovikSwitch control(true);
    QAccessibleInterface* alone = QAccessible::queryAccessibleInterface(&control);
    EXPECT_EQ(alone->role(), QAccessible::CheckBox);
    EXPECT_TRUE(alone->state().checkable);
    EXPECT_TRUE(alone->state().checked);
    control.setValue(false);
    EXPECT_FALSE(alone->state().checked);
}

// Rows that hold a check circle (a choice of appearance or language) read as ticked or not;
// rows that hold neither are plain buttons.
TEST(SettingsRows, ARowWithACheckCircleIsACheckBoxInItsStateAndOthersArePlainButtons) {
    test::FakeTime time;
    SettingsRow light({.title = QStringLiteral("Light"), .onTap = [] {}, .checked = true});
    SettingsRow dark({.title = QStringLiteral("Dark"), .onTap = [] {}, .checked = false});
    // No checked setting is given, which differs from giving false: this row gets no check circle,
    // and so it is a button and not an unticked check box.
    SettingsRow about({.title = QStringLiteral("About"), .onTap = [] {}});
    for (SettingsRow* row : {&light, &dark, &about}) {
        row->resize(360, 52);
    }
    QAccessibleInterface* ticked = QAccessible::queryAccessibleInterface(&light);
    QAccessibleInterface* unticked = QAccessible::queryAccessibleInterface(&dark);
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&about);
    EXPECT_EQ(ticked->role(), QAccessible::CheckBox);
    EXPECT_TRUE(ticked->state().checked);
    EXPECT_EQ(unticked->role(), QAccessible::CheckBox);
    EXPECT_FALSE(unticked->state().checked);
    // Ticks the circle directly, past the row's settings. The row's accessible state must come
    // from the circle and not from the value it was built with.
    dark.checkCircle()->setTicked(true);
    EXPECT_TRUE(unticked->state().checked);
    EXPECT_EQ(plain->role(), QAccessible::Button);
    EXPECT_FALSE(plain->state().checkable);
    EXPECT_EQ(plain->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
}

TEST(SettingsGroup, RowsLearnWhereTheySitAndOnlyKeyValueNeighboursGetDividers) {
    struct Case {
        const char* name;
        std::vector<char> kinds; // 'k' key-value, 's' settings row, 'a' action row
        // The first flag marks a row at the card's top, the second one at its bottom. A lone row
        // has both, a row in the middle neither.
        std::vector<CardEdges> edges;
        // Counts neighbouring pairs in which both rows are key-value rows. In the mixed case these
        // are rows 0 and 1, 3 and 4, and 4 and 5, so 3; the settings row in between breaks the
        // chain.
        int dividers;
    };
    const std::vector<Case> cases{
        {"one row", {'s'}, {{true, true}}, 0},
        {"three rows", {'s', 's', 'a'}, {{true, false}, {}, {false, true}}, 0},
        {"key-value pair", {'k', 'k'}, {{true, false}, {false, true}}, 1},
        {"mixed",
         {'k', 'k', 's', 'k', 'k', 'k'},
         {{true, false}, {}, {}, {}, {}, {false, true}},
         3},
    };
    for (const auto& c : cases) {
        std::vector<QWidget*> rows;
        for (const char kind : c.kinds) {
            if (kind == 'k') {
                rows.push_back(new KeyValueRow(QStringLiteral("Username"), QStringLiteral("ada")));
            } else if (kind == 's') {
                rows.push_back(new SettingsRow({.title = QStringLiteral("Language")}));
            } else {
                rows.push_back(new SettingsActionRow(
                    std::nullopt, QStringLiteral("Log out"), [] {}, true));
            }
        }
        SettingsGroup group(QStringLiteral("ACCOUNT"), std::nullopt, rows);
        group.resize(380, group.sizeHint().height());
        test::showActive(group);
        // Lets posted layout requests run, so that the divider positions are read from a finished
        // layout.
        QApplication::processEvents();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The list holds plain widgets, so the cast goes across to the row's other base. A
            // kind of row that does not derive from CardRow would give null here.
            EXPECT_EQ(dynamic_cast<CardRow*>(rows[i])->cardEdges(), c.edges[i])
                << c.name << " row " << i;
        }
        EXPECT_EQ(static_cast<int>(group.dividerPositions().size()), c.dividers) << c.name;
    }
    // A lone row gets all four corners rounded and 4 of space above and below.
    const CardEdges lone{true, true};
    EXPECT_EQ(lone.shape(), OutlineShape(CardRowBorder{22, 22}));
    EXPECT_EQ(lone.paddingAbove() + lone.paddingBelow(), 8);
}

TEST(SettingsRows, TrailingPartsFollowTheSettings) {
    SettingsRow valued(
        {.title = QStringLiteral("Language"), .value = QStringLiteral("English"), .onTap = [] {}});
    // A row that can be tapped shows a chevron, unless a check circle takes its place. With
    // neither a tap handler nor a circle the row shows nothing at its end and is not active.
    EXPECT_TRUE(valued.showsChevron());
    SettingsRow checked({.title = QStringLiteral("Dark"), .onTap = [] {}, .checked = true});
    EXPECT_FALSE(checked.showsChevron());
    ASSERT_NE(checked.checkCircle(), nullptr);
    EXPECT_TRUE(checked.checkCircle()->ticked());
    SettingsRow plain({.title = QStringLiteral("About")});
    EXPECT_FALSE(plain.showsChevron());
    EXPECT_FALSE(plain.isActive());
    // A missing value is shown as a dash, so the row does not look broken or empty.
    KeyValueRow empty(QStringLiteral("Email"), std::nullopt);
    EXPECT_EQ(empty.shownValue(), QStringLiteral("—"));
    int copies = 0;
    KeyValueRow copyable(
        QStringLiteral("ID"), QStringLiteral("10086"), true,
        KeyValueAction{.label = QStringLiteral("Copy"), .onTap = [&] { ++copies; }});
    // The height depends on the width, so it is asked for at the very width the row is given.
    copyable.resize(360, copyable.heightForWidth(360));
    test::showActive(copyable);
    test::click(*copyable.actionButton());
    EXPECT_EQ(copies, 1);
}

TEST(SelectablePills, WrapLinesWithOverlappingTapAreas) {
    // How far a pill's tap area reaches beyond its visible shape above and below. A box 48 high
    // therefore shows a pill 32 high.
    const double reach = 8;
    const QSizeF pill(100, 48);
    struct Case {
        const char* name;
        int count;
        double width;
        std::vector<QPointF> origins;
    };
    const double line = 48 + 8 - 2 * reach; // 40: tap areas of two lines overlap by 8
    // Three pills need 3 * 100 + 2 * 8 = 316, so 316 keeps them on one line and 315 sends the
    // third to the next. When even one pill is too wide, each still gets a line of its own, with
    // no empty line before the first.
    const std::vector<Case> cases{
        {"one line", 2, 300, {{0, 0}, {108, 0}}},
        {"exactly fits", 3, 316, {{0, 0}, {108, 0}, {216, 0}}},
        {"wraps", 3, 315, {{0, 0}, {108, 0}, {0, line}}},
        {"narrower than a pill", 2, 50, {{0, 0}, {0, line}}},
    };
    for (const auto& c : cases) {
        const auto boxes = SelectablePillWrap::layoutPills(
            std::vector<QSizeF>(static_cast<std::size_t>(c.count), pill), c.width, reach);
        // An assertion, because the loop below indexes both lists by the same number.
        ASSERT_EQ(boxes.size(), c.origins.size()) << c.name;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].topLeft(), c.origins[i]) << c.name << " pill " << i;
        }
    }
}

TEST(SelectablePills, HitTestingPicksTheVerticallyNearestPill) {
    // Two lines whose tap areas overlap between y 40 and 48.
    const std::vector<QRectF> boxes{{0, 0, 100, 48}, {108, 0, 100, 48}, {0, 40, 100, 48}};
    struct Case {
        QPointF at;
        int expected;
    };
    // The overlap's middle is y 44, halfway between the centres 24 and 64. At 43 the distances are
    // 19 and 21, at 45 they are 21 and 19, and at 44 both are 20. A point outside every box gives
    // -1, however near a pill may be.
    const std::vector<Case> cases{
        {{50, 10}, 0},   {{150, 10}, 1}, {{50, 80}, 2},
        {{50, 43}, 0},   // nearer the first line's centre (24) than the second's (64)
        {{50, 45}, 2},   // nearer the second line's
        {{50, 44}, 0},   // a tie: the earlier pill
        {{104, 10}, -1}, // the gap between two pills
        {{150, 60}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectablePillWrap::hitTest(boxes, c.at), c.expected)
            << c.at.x() << "," << c.at.y();
    }
}

TEST(SelectablePills, AClickBetweenTwoLinesGoesToTheNearerPill) {
    std::vector<int> taps;
    std::vector<SelectablePill*> pills;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, as the loop variable is gone by the time of the click.
        // The list of taps is captured by reference and is declared before the wrap, so it
        // outlives the pills.
        pills.push_back(new SelectablePill(QStringLiteral("Member %1").arg(i), i == 0,
                                           [&taps, i] { taps.push_back(i); }));
    }
    SelectablePillWrap wrap(pills);
    // Room for two pills, the gap of 8 between them and 12 to spare, which is too little for a
    // third. Pills 0 and 1 share the first line and pill 2 starts the second, right below pill 0.
    const int width = pills[0]->sizeHint().width() * 2 + 20;
    wrap.resize(width, wrap.heightForWidth(width));
    test::showActive(wrap);
    const QRect first = pills[0]->geometry();
    const QRect third = pills[2]->geometry();
    ASSERT_GT(third.top(), first.top());
    EXPECT_EQ(wrap.pillAt(first.center()), 0);
    // Just above the middle of the overlap: the first line; just below: the second.
    const double reach = SelectablePill::reach();
    // Takes the reach off both boxes to get the distance between the visible shapes. The 1 is
    // needed because QRect::bottom() is the last row inside the rectangle, one less than its top
    // plus its height.
    const double visibleGap = third.top() + reach - (first.bottom() + 1 - reach);
    EXPECT_NEAR(visibleGap, 8, 1);
    const double middle = (first.center().y() + third.center().y()) / 2.0;
    // Both clicks fall where the two tap areas overlap, 2 to either side of the middle, so
    // rounding of the centres cannot tip them to the wrong pill.
    test::click(wrap, QPointF(first.center().x(), middle - 2));
    test::click(wrap, QPointF(first.center().x(), middle + 2));
    EXPECT_EQ(taps, (std::vector<int>{0, 2}));
}

} // namespace TOVIK_UNITY_ID
} // namespace

namespace {
namespace TOVIK_UNITY_ID {

TEST(BusySwitchListTile, BusyUntilTheChangeEndsAndSafeWhenTheRowGoesFirst) {
    test::FakeTime time;
    // The gate and the counter are declared before the tile because the callback refers to them
    // and its coroutine can outlive the tile.
    test::Gate gate;
    int changes = 0;
    auto tile = std::make_unique<BusySwitchListTile>(
        BusySwitchListTile::Settings{.value = true,
                                     .onChanged = [&](bool) -> QCoro::Task<void> {
                                         ++changes;
                                         // Closes the gate again for each change. Without this the
                                         // second change would find it still open from the first
                                         // and end before the tile is destroyed.
                                         gate.reset();
                                         co_await gate;
                                     },
                                     .title = QStringLiteral("Mute"),
                                     .leading = DesignIcons::bell});
    tile->resize(360, 56);
    test::showActive(*tile);
    test::click(*tile);
    test::click(*tile);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(tile->switchControl().isBusy());
    // Long enough for the spinner to appear, as the change is still waiting at the gate.
    time.advance(400ms);
    EXPECT_TRUE(tile->switchControl().isSpinnerShown());
    gate.open();
    EXPECT_FALSE(tile->isBusy());
    EXPECT_TRUE(tile->switchControl().value()); // the caller did not change its value
    // A change that ends after the row went away touches nothing.
    test::click(*tile);
    // Destroys the tile while its change is still waiting; opening the gate then resumes the
    // coroutine with no tile left to update.
    tile.reset();
    gate.open();
    // The tap after the first change had ended was accepted, so the tile was in fact destroyed in
    // the middle of a change.
    EXPECT_EQ(changes, 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
