// The picker sheet in the running program, dragged with the mouse: one drag on the grid scrolls
// the grid while it can and moves the sheet once it can't (or the reverse), a drag on the top
// bar always moves the sheet, and a collapsed sheet takes upward drags itself.
//
// Time is the test's while it drags, so that the pointer's speed at the release is known (the
// pointer rests before it lets go: no fling) and the sheet's settling is stepped frame by frame.

#include "tests/app/shell/look_pictures.h"
#include "tests/app/shell/picker_drag_fixture.h"
#include "vexo/src/anim/scroll_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr int kPhotos = 90;

class PickerSheetDragLaunchTest : public test::PickerDragFixture {
protected:
    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        QImage picture(64, 48, QImage::Format_RGB32);
        for (int i = 0; i < kPhotos; ++i) {
            picture.fill(QColor::fromHsv(i * 37 % 360, 150, 210));
            writePhoto(roots.pictures +
                           QStringLiteral("/photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                       picture, newest.addSecs(-i));
        }
    }
    std::size_t listedItems() const override { return kPhotos; }

    void press(QPoint from) { ASSERT_TRUE(mouse->press(from)); }
    void moveBy(double dy) { mouse->moveBy(dy); }
    // A drag that ends where it began on the grid, as the sheet under the pointer moved with it,
    // is still a drag: no tile takes it as a click and opens the compose page.
    void releaseStill() {
        mouse->releaseStill(
            [&] { EXPECT_FALSE(picker->model().busy()) << "a drag clicks no tile"; });
    }
    void drag(QPoint from, double dy) { ASSERT_TRUE(mouse->drag(from, dy)); }

    // Window points on the grid and on the top bar.
    QPoint onGrid() const { return view->mapTo(_root.get(), view->gridArea().center().toPoint()); }
    QPoint onBar() const { return view->mapTo(_root.get(), QPoint(view->width() / 2 + 60, 26)); }

    void expand() {
        if (!sheet->state().expanded()) {
            drag(onBar(), -sheet->state().edgeTopInset());
        }
        ASSERT_TRUE(sheet->state().expanded());
        ASSERT_DOUBLE_EQ(sheet->state().drawnTop(), 0);
    }
    void collapse() {
        if (sheet->state().expanded()) {
            drag(onBar(), sheet->state().edgeTopInset() * 0.7);
        }
        ASSERT_FALSE(sheet->state().expanded());
        ASSERT_DOUBLE_EQ(sheet->state().drawnTop(), sheet->state().edgeTopInset());
    }
};

TEST_F(PickerSheetDragLaunchTest, OneDragScrollsTheGridAndMovesTheSheetInTurn) {
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_TRUE(view->gridScroller().isVisible()) << "the grid scrolls through its scroll view";
    const double edge = sheet->state().edgeTopInset();

    struct Case {
        const char* what;
        bool expanded;
        double gridFrom;
        bool onBar;
        double dy;
        // While the pointer still holds: the sheet's top (from its rest) and the grid's offset.
        double sheetMoved;
        double gridTo;
        // A picture of the window while the pointer holds.
        const char* picture = nullptr;
    };
    const Case cases[] = {
        {"collapsed, up on the grid: the sheet rises, the grid stays", false, 0, false, -120, -120,
         0},
        {"collapsed, down on a scrolled grid: the grid scrolls back", false, 100, false, 60, 0, 40},
        {"expanded, up on the grid: the grid scrolls", true, 0, false, -120, 0, 120},
        {"expanded, down on a scrolled grid: the grid scrolls back", true, 100, false, 60, 0, 40},
        {"expanded, down past the grid's top: the sheet takes the rest", true, 100, false, 160, 60,
         0, "picker-sheet-handed-over"},
        {"expanded, down on the top bar: only the sheet moves", true, 100, true, 80, 80, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.expanded) {
            ASSERT_NO_FATAL_FAILURE(expand());
        } else {
            ASSERT_NO_FATAL_FAILURE(collapse());
        }
        view->scrollTo(c.gridFrom);
        ASSERT_EQ(view->scrollOffset(), c.gridFrom);
        const double rest = sheet->state().drawnTop();

        ASSERT_NO_FATAL_FAILURE(press(c.onBar ? onBar() : onGrid()));
        moveBy(c.dy);
        EXPECT_NEAR(sheet->state().drawnTop() - rest, c.sheetMoved, 1.0);
        EXPECT_NEAR(view->scrollOffset(), c.gridTo, 1.0);
        if (c.picture) {
            saveWindow(QString::fromLatin1(c.picture));
        }
        releaseStill();
        // Released slowly this close to where it was, the sheet goes back to its rest.
        EXPECT_EQ(sheet->state().expanded(), c.expanded);
        EXPECT_NEAR(sheet->state().drawnTop(), c.expanded ? 0 : edge, 0.5);
        EXPECT_NEAR(view->scrollOffset(), c.gridTo, 1.0) << "the grid stays where the drag left it";
    }

    // A press that does not drag is still a click: on a tile's ring it picks the photo.
    view->scrollTo(0);
    clickAt(*view, view->ringRect(3).center());
    EXPECT_EQ(picker->model().selection().size(), 1u);

    // Pictures of the expanded sheet with its grid scrolled.
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_NO_FATAL_FAILURE(press(onGrid()));
    moveBy(-150);
    releaseStill();
    EXPECT_GT(view->scrollOffset(), 100);
    test::saveLookPictures(window(), QStringLiteral("picker-sheet-expanded-scrolled"),
                           test::settlingOn(*time));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
