// The picker's albums in the running program, driven through the window: the title opens them
// as a screen inside the sheet, over the grid. Their list shares the sheet's drags (a drag on it
// scrolls it while it can and moves the sheet at its top), a click on Trip lists Trip's photos
// in the grid, whose own drags reach the sheet again, and Escape closes the albums first, then
// the picker. The library holds four photos, Trip's two and ten folders of one photo each, so
// that the albums fill more than the collapsed sheet.
//
// Time is the test's once the picker is open: the drags' speeds are known (the pointer rests
// before it lets go) and the transitions are stepped frame by frame.

#include "tests/app/shell/look_pictures.h"
#include "tests/app/shell/picker_drag_fixture.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/media/picker/album_list.h"
#include "vexo/src/media/picker/albums_view.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr int kPhotos = 4;
constexpr int kFolders = 10;
const QStringList kTripPhotos{QStringLiteral("beach.jpg"), QStringLiteral("hill.jpg")};

class PickerAlbumsLaunchTest : public test::PickerDragFixture {
protected:
    void writeLibrary() override {
        const QString& pictures = roots.pictures;
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        QImage picture(64, 48, QImage::Format_RGB32);
        ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Trip")));
        for (int i = 0; i < kPhotos; ++i) {
            picture.fill(QColor::fromHsv(i * 80, 150, 210));
            writePhoto(pictures + QStringLiteral("/photo-%1.jpg").arg(i), picture,
                       newest.addSecs(-i));
        }
        picture.fill(Qt::gray);
        for (const QString& name : kTripPhotos) {
            writePhoto(pictures + QStringLiteral("/Trip/") + name, picture, newest.addDays(-1));
        }
        for (int i = 0; i < kFolders; ++i) {
            const QString folder =
                pictures + QStringLiteral("/Folder %1").arg(i, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(QDir().mkpath(folder));
            writePhoto(folder + QStringLiteral("/one.jpg"), picture, newest.addDays(-2));
        }
    }
    std::size_t listedItems() const override {
        return std::size_t(kPhotos + kTripPhotos.size() + kFolders);
    }
    // The albums screen once it has slid in over the grid.
    vexo::AlbumsView* shownAlbums() {
        vexo::AlbumsView* albums = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                test::runFrames(*time, 50ms);
                albums = _root->findChild<vexo::AlbumsView*>(QStringLiteral("AlbumsView"));
                return albums && albums->isVisible() &&
                       albums->mapTo(_root.get(), QPoint()).x() ==
                           view->mapTo(_root.get(), QPoint()).x();
            },
            10s))
            << "the albums slide in over the grid";
        test::runFrames(*time, 500ms);
        return albums;
    }
    // Whether the albums screen has gone: popped, slid out and removed (its content deleted, as
    // the program's event loop deletes it once its exit has ended).
    bool albumsGone() {
        test::runFrames(*time, 50ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return picker->nestedScreens().empty() &&
               !_root->findChild<vexo::AlbumsView*>(QStringLiteral("AlbumsView"));
    }

    QPoint centreOf(QWidget& widget, QRectF rect) const {
        return widget.mapTo(_root.get(), rect.center().toPoint());
    }
    double sheetMoved() const { return sheet->state().drawnTop() - rest; }

    double rest = 0;
};

TEST_F(PickerAlbumsLaunchTest, TheAlbumsShareTheSheetsDragsAndTheOneClickedFillsTheGrid) {
    ASSERT_NO_FATAL_FAILURE(openPicker());
    vexo::MediaPickerModel& model = picker->model();
    rest = sheet->state().drawnTop();

    clickAt(*view, view->titleRect().center());
    vexo::AlbumsView* albums = shownAlbums();
    ASSERT_NE(albums, nullptr);
    vexo::AlbumList& list = albums->list();
    ASSERT_EQ(picker->sheetController().list(), &list.scroller())
        << "the albums' list shares the sheet's drags";

    struct Case {
        const char* what;
        double listFrom;
        double dy;
        // While the pointer still holds: the sheet's top (from its rest) and the list's offset.
        double sheetMoved;
        double listTo;
    };
    const Case cases[] = {
        {"down on the list at its top: the sheet follows", 0, 40, 40, 0},
        {"down on a scrolled list: the list scrolls back", 100, 60, 0, 40},
        {"down past the list's top: the sheet takes the rest", 100, 140, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.scroller().position().jumpTo(c.listFrom);
        ASSERT_EQ(list.scroller().position().pixels(), c.listFrom);
        ASSERT_TRUE(mouse->press(centreOf(list, list.rect())));
        mouse->moveBy(c.dy);
        EXPECT_NEAR(sheetMoved(), c.sheetMoved, 1.0);
        EXPECT_NEAR(list.scroller().position().pixels(), c.listTo, 1.0);
        mouse->releaseStill();
        EXPECT_NEAR(sheetMoved(), 0, 0.5) << "released slowly this close, the sheet goes back";
    }
    EXPECT_EQ(model.title(), QStringLiteral("Recents")) << "a drag chooses no album";
    list.scroller().position().jumpTo(0);
    test::saveLookPictures(window(), QStringLiteral("picker-albums"), test::settlingOn(*time));

    // The albums in the library's order, the default listing checked; a click on Trip.
    const auto& offered = model.albums();
    ASSERT_EQ(offered.size(), std::size_t(2 + kFolders));
    EXPECT_EQ(offered.front().name, QStringLiteral("Recents"));
    const auto trip = std::find_if(offered.begin(), offered.end(), [](const vexo::XAlbum& a) {
        return a.name == QStringLiteral("Trip");
    });
    ASSERT_NE(trip, offered.end());
    const int tripRow = int(trip - offered.begin());
    vexo::ScrollPosition& scrolled = list.scroller().position();
    scrolled.jumpTo(std::min(list.rowRect(tripRow).top() - 4, scrolled.maxScrollExtent()));
    clickAt(list, list.rowRect(tripRow).center());
    ASSERT_TRUE(waitUntil([&] { return albumsGone(); }, 10s)) << "the albums slide away";
    ASSERT_TRUE(waitUntil(
        [&] {
            test::runFrames(*time, 16ms);
            return model.title() == QStringLiteral("Trip") &&
                   model.assets().size() == std::size_t(kTripPhotos.size());
        },
        20s))
        << "the grid lists Trip";
    EXPECT_EQ(listedFileNames(model), kTripPhotos);
    EXPECT_TRUE(view->gridScroller().isVisible());

    // The grid shares the sheet's drags again: at its top, a drag down moves the sheet.
    EXPECT_EQ(picker->sheetController().list(), &view->gridScroller());
    ASSERT_TRUE(mouse->press(centreOf(*view, view->gridArea())));
    mouse->moveBy(40);
    EXPECT_NEAR(sheetMoved(), 40, 1.0) << "the sheet follows a drag on the grid";
    mouse->releaseStill();

    // Escape closes the albums first, choosing nothing, then the picker.
    clickAt(*view, view->titleRect().center());
    ASSERT_NE(shownAlbums(), nullptr);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    test::key(*focused, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return albumsGone(); }, 10s)) << "Escape closes the albums";
    EXPECT_FALSE(picker->popped()) << "the picker stays";
    EXPECT_EQ(model.title(), QStringLiteral("Trip"));
    focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    test::key(*focused, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil(
        [&] {
            test::runFrames(*time, 50ms);
            return picker->popped();
        },
        10s))
        << "a second Escape closes the picker";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
