/*
 * Drives the albums screen with pointer and key input in a shown window and records what its two
 * callbacks report: the ids of chosen albums and the number of back presses. The fixture first
 * attaches a plain scroll view to the sheet controller, then builds the screen, whose list takes
 * that place until it is deleted. Gestures and fades run on a fake clock, so the pointer tests
 * advance frames before they read a choice, an opacity or a scroll offset.
 */
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/fake_media_host.h"
#include "tests/support/fake_time.h"
#include "tests/vexo/src/ui/pointer_input.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/media/picker/album_list.h"
#include "vexo/src/media/picker/albums_view.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/media/touch.h"
#include "vexo/src/navi/sheet_controller.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::FakeTime;
using tovik::test::Pointer;
using tovik::test::runFrames;

// Twelve albums, more than the window shows; Trip (the third) is the one listed.
std::vector<XAlbum> twelveAlbums() {
    std::vector<XAlbum> albums{
        {"recents", "Recents", 40}, {"videos", "Videos", 1}, {"trip", "Trip", 12}};
    // Starts at 3 because the named albums take rows 0 to 2, so a number is also a row: row 11 has
    // the id a11, the name Album 11 and a count of 11.
    for (int i = 3; i < 12; ++i) {
        albums.push_back({QStringLiteral("a%1").arg(i), QStringLiteral("Album %1").arg(i), i});
    }
    return albums;
}

// The albums screen's content filling a 400 × 500 window, over the grid's list, which the
// sheet's controller holds until the albums' list attaches.
class AlbumsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 500);
        grid = new ScrollView(&window, nullptr, sheet->physics());
        grid->setGeometry(window.rect());
        // Has to come before the view is built, so that the albums' list takes over from the grid
        // and has it to hand back to.
        sheet->attach(*grid);
        view = new AlbumsView(
            AlbumChoice{twelveAlbums(), QStringLiteral("trip")}, weak(sheet.get()),
            [this] { ++backs; }, [this](const XAlbum& album) { chosen.push_back(album.id); },
            &window);
        view->setGeometry(window.rect());
        tovik::test::showActive(window);
        QCoreApplication::processEvents();
    }

    AlbumList& list() const { return view->list(); }
    // Row rectangles are in the list's coordinates, while the pointer works in the window's.
    QPoint inWindow(QRectF rect) const { return list().mapTo(&window, rect.center().toPoint()); }
    // Null when nothing has the focus, or when the focused widget is no ReaderSpot.
    ReaderSpot* focusedSpot() const {
        return dynamic_cast<ReaderSpot*>(QApplication::focusWidget());
    }

    // Members are destroyed from the last to the first, so the window and the widgets parented to
    // it go while the sheet controller, the host and the clock still exist.
    FakeTime time;
    tovik::test::ScopedMediaHost host;
    std::shared_ptr<SheetController> sheet = std::make_shared<SheetController>();
    QWidget window;
    ScrollView* grid = nullptr;
    AlbumsView* view = nullptr;
    Pointer pointer{window};
    int backs = 0;
    std::vector<QString> chosen;
};

TEST_F(AlbumsViewTest, AClickOnARowChoosesItsAlbumAndADragChoosesNothing) {
    struct Case {
        const char* what;
        int row;
        QPoint step; // four of them, 10 ms apart
        std::vector<QString> chosen;
        bool scrolls = false;
    };
    // The steps add up over four moves: the wobble ends 4 px away, the upward drag 40 px and the
    // sideways one 32 px.
    const Case cases[] = {
        {"a click on Trip", 2, {0, 0}, {"trip"}},
        {"a wobble within the slop still clicks", 1, {1, 0}, {"videos"}},
        {"a drag up scrolls the list instead", 4, {0, -10}, {}, true},
        {"a drag sideways is no click either", 0, {8, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The upward drag leaves an offset behind, which would fail the sideways case, as that one
        // expects none.
        list().scroller().position().jumpTo(0);
        chosen.clear();
        pointer.press(inWindow(list().rowRect(c.row)));
        for (int step = 1; step <= 4; ++step) {
            time.advance(10ms);
            pointer.moveBy(c.step);
        }
        pointer.release();
        runFrames(time, 300ms);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(list().scroller().position().pixels() > 0, c.scrolls);
    }
}

TEST_F(AlbumsViewTest, APressedRowDimsToHalfUntilThePointerLetsGo) {
    pointer.press(inWindow(list().rowRect(1)));
    // Runs 20 ms past the fade, so the opacity has reached its end value and can be compared
    // exactly.
    runFrames(time, Touch::kFade + 20ms);
    EXPECT_DOUBLE_EQ(list().rowOpacity(1), AlbumList::kPressedOpacity);
    EXPECT_DOUBLE_EQ(list().rowOpacity(0), 1.0) << "only the pressed row dims";
    pointer.release();
    runFrames(time, Touch::kFade + 20ms);
    EXPECT_DOUBLE_EQ(list().rowOpacity(1), 1.0);
}

TEST_F(AlbumsViewTest, TheListSharesTheSheetsDragsWhileItLivesAndHandsThemBack) {
    EXPECT_EQ(sheet->list(), &list().scroller());
    // A deleted child leaves its parent's list, so the window does not delete the view a second
    // time.
    delete view;
    EXPECT_EQ(sheet->list(), grid) << "the grid's list takes the sheet's drags again";
}

TEST_F(AlbumsViewTest, TheBackButtonGoesBackAndChoosesNothing) {
    Touch& back = view->backButton();
    pointer.click(back.mapTo(&window, back.rect().center()));
    runFrames(time, 300ms);
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(chosen.empty());
}

// A keyboard user meets the back button and then every album, read as a choice with its count
// and checked where listed; the row the focus reaches shows whole, and Enter chooses it.
TEST_F(AlbumsViewTest, TabReachesBackThenEveryRowAndEnterChoosesTheFocusedOne) {
    view->setFocus();
    QStringList names;
    QList<bool> checked;
    // Thirteen presses: one for the back button and twelve for the rows.
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ReaderSpot* spot = focusedSpot();
        ASSERT_NE(spot, nullptr) << "Tab " << i + 1 << " lands on a control";
        names << spot->node().name();
        // The node's checked callback may be unset; such a control counts as unchecked.
        checked << (spot->node().checked && spot->node().checked());
    }
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Back", "Recents, 40", "Videos, 1", "Trip, 12"}));
    EXPECT_EQ(names.last(), QStringLiteral("Album 11, 11"));
    EXPECT_EQ(checked.count(true), 1);
    // The back button is entry 0, which puts Trip's row 2 at entry 3.
    EXPECT_TRUE(checked[3]) << "Trip is the album listed";
    const QRectF shown = list().rect();
    EXPECT_TRUE(shown.contains(list().rowRect(11))) << "the last row scrolled into sight";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(chosen, (std::vector<QString>{"a11"}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
