/*
 * Checks a pane that holds widgets only for the slots its layout asks for. RowsPane lays out equal
 * rows: each pass works out the rows in view from the scroll position, asks for their widgets and
 * gives up those that have left. Its counters and switches let the tests see when a row is built
 * and make the builder replace a widget or throw. PaneTest mounts it with 10,000 rows in a window
 * of 300 by 400.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/ui/pointer_input.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/core/error_report.h"

#include <QLabel>

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using tovik::test::FakeTime;
using tovik::test::Pointer;

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A pane of equal rows: it builds only the rows in view and drops the ones that left.
class RowsPane : public vexo::Pane {
public:
    static constexpr double kRow = 40;

    explicit RowsPane(int count) : count(count) {}

    // Gets the slot's present widget, or null for a slot that has none. Returning that widget
    // keeps it, and returning another one replaces it.
    QWidget* itemBuilder(Slot slot, QWidget* existing) override {
        ++built;
        // An empty optional equals no slot, so nothing is thrown by default. The call has been
        // counted in built by then.
        if (throwFor == slot) {
            throw std::runtime_error("no row");
        }
        // The cast gives null for a null pointer as well as for a widget of another type, so a new
        // slot falls through to a new label.
        auto* label = qobject_cast<QLabel*>(existing);
        if (label && !replaceWith) {
            label->setText(QString::number(slot) + QStringLiteral(" again"));
            return label;
        }
        if (replaceWith) {
            return new QWidget;
        }
        return new QLabel(QString::number(slot));
    }

    // Brings the children in line with the scroll position: sets the extents, finds the rows in
    // view, builds or fetches and places them, then removes the rest.
    void performLayout() override {
        ++layouts;
        vexo::PaneView& pane = *view();
        vexo::ScrollPosition& position = pane.position();
        // Both dimensions are applied before pixels() is read, so the row range rests on the
        // position as it stands after them.
        position.applyViewportDimension(size().height());
        // Rows shorter than the viewport leave nothing to scroll: 3 rows in a height of 400 give
        // 120 − 400 = −280, raised to 0.
        position.applyContentDimensions(0, std::max(0.0, count * kRow - size().height()));
        // Rounding down here and up below includes rows that are cut off. At 190 pixels and a
        // height of 400 the range is 4 to 15, so 11 rows; at 200 it is 5 to 15, so 10. The end is
        // exclusive.
        const int first = static_cast<int>(std::floor(position.pixels() / kRow));
        const int last = static_cast<int>(std::ceil((position.pixels() + size().height()) / kRow));
        std::set<Slot> wanted;
        // The clamping matters when the position lies outside the content, where first may be
        // negative or last beyond the count.
        for (int row = std::max(first, 0); row < std::min(last, count); ++row) {
            wanted.insert(row);
            // The result can be null, as it is for a pane without a view, and then there is
            // nothing to place.
            if (QWidget* box = invokeLayoutUpsert(row)) {
                box->setGeometry(0, static_cast<int>(row * kRow - position.pixels()),
                                 static_cast<int>(size().width()), static_cast<int>(kRow));
            }
        }
        // The slots are collected first because removing one changes boxes(), which must not
        // happen while the loop above walks through it.
        std::vector<Slot> leaving;
        for (const auto& [slot, box] : boxes()) {
            if (!wanted.contains(slot)) {
                leaving.push_back(slot);
            }
        }
        for (Slot slot : leaving) {
            invokeLayoutRemove(slot);
        }
    }

    int count;
    int built = 0;
    int layouts = 0;
    std::optional<Slot> throwFor;
    bool replaceWith = false;
};

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 400);
        view = new vexo::PaneView(&pane, &window);
        view->setGeometry(window.rect());
        window.show();
        // Lays out at once and not through the event loop, so each test starts with rows 0 to 9
        // built.
        pane.flushLayoutSync();
    }

    FakeTime time;
    // Declared before the window and so destroyed after it: the pane still exists while the window
    // is taken down.
    RowsPane pane{10'000};
    QWidget window;
    vexo::PaneView* view = nullptr;
};

TEST_F(PaneTest, BuildsOnlyTheRowsInViewAndFollowsAMouseDrag) {
    EXPECT_EQ(pane.boxes().size(), 10u);
    EXPECT_EQ(pane.built, 10);
    Pointer pointer(window);
    pointer.press({150, 300});
    // Ten moves of 20 pixels upwards scroll by 200, which is 5 rows. Rows 0 to 4 leave and 10 to
    // 14 are built, so 10 widgets remain and built reaches 15.
    for (int i = 0; i < 10; ++i) {
        time.advance(20ms);
        pointer.moveBy({0, -20});
    }
    time.advance(200ms); // rest before letting go: no glide
    pointer.release();
    EXPECT_EQ(view->position().pixels(), 200);
    EXPECT_EQ(pane.boxes().size(), 10u);
    EXPECT_EQ(pane.boxes().front().first, 5);
    EXPECT_EQ(pane.built, 15); // only the rows that came into view were built
    EXPECT_EQ(pane.boxOf(5)->geometry().top(), 0);
}

TEST_F(PaneTest, UpsertOfABuiltSlotReturnsItWithoutBuilding) {
    QWidget* box = pane.boxOf(3);
    const int built = pane.built;
    // The layout calls this for each row in view on each pass, so it has to be cheap and must not
    // rebuild a row that exists.
    EXPECT_EQ(pane.invokeLayoutUpsert(3), box);
    EXPECT_EQ(pane.built, built);
}

TEST_F(PaneTest, RebuildKeepsOrReplacesTheSlotsWidget) {
    QWidget* box = pane.boxOf(2);
    EXPECT_EQ(pane.buildChild(2), box); // brought up to date in place
    EXPECT_EQ(qobject_cast<QLabel*>(box)->text(), QStringLiteral("2 again"));
    pane.replaceWith = true;
    // The builder now returns a new widget, which must take over the slot, so a pointer kept from
    // before is no longer the slot's widget.
    QWidget* replaced = pane.buildChild(2);
    EXPECT_NE(replaced, box);
    EXPECT_EQ(pane.boxOf(2), replaced);
}

TEST_F(PaneTest, AThrowingBuilderLeavesTheSlotAsItWas) {
    QWidget* box = pane.boxOf(4);
    pane.throwFor = 4;
    pane.replaceWith = true;
    // An error handler that does nothing is in place for this one call, and the default is
    // restored right after it so later tests are not affected.
    vexo::installErrorHandlers({.ui = [](const vexo::UiError&) {}});
    EXPECT_EQ(pane.buildChild(4), box);
    vexo::resetErrorHandlers();
    EXPECT_EQ(pane.boxOf(4), box);
}

TEST_F(PaneTest, WithoutAViewNothingIsBuiltAndLeavingEmptiesThePane) {
    view->setPane(nullptr);
    EXPECT_TRUE(pane.boxes().empty());
    EXPECT_EQ(pane.view(), nullptr);
    const int built = pane.built;
    const int layouts = pane.layouts;
    EXPECT_EQ(pane.invokeLayoutUpsert(1), nullptr);
    pane.markNeedsLayout(); // nothing to lay out
    // A layout that had been scheduled would run here, so the unchanged counters show that none
    // was.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.built, built);
    EXPECT_EQ(pane.layouts, layouts);

    view->setPane(&pane); // a later mount starts from no children
    // After mounting, the layout comes through the event loop, unlike in SetUp, where it is
    // forced.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.boxes().size(), 10u);
}

TEST(PaneStacked, APlainStackedScreenMayLeave) {
    vexo::PaneStacked stacked;
    // mayLeave hands back a task and not a plain bool, so it has to be run to get the answer.
    EXPECT_TRUE(tovik::test::runTask(stacked.mayLeave()));
}

} // namespace TOVIK_UNITY_ID
} // namespace
