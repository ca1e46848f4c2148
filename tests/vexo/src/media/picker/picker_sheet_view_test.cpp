#include "tests/support/fake_media_host.h"
#include "tests/support/run_task.h"
#include "tests/support/widget_lookup.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/picker/fake_gallery.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/count_odometer.h"
#include "vexo/src/media/picker/picker_sheet_view.h"
#include "vexo/src/media/reader_node.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>
#include <utility>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::waitUntil;

void clickAt(QWidget& widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    QCoreApplication::processEvents();
}

void settleView() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

// The sheet's content over a scripted library of 300 photos and the scripted camera, in a
// window 1000 × 700 (five columns).
class PickerSheetViewTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // The sheet once the library is listed and, unless the camera is refused, its live cell
    // shows.
    void open() {
        gallery.listing = test::photos(0, 300);
        gallery.listing[2].kind = XAssetKind::video;
        gallery.listing[2].duration = 65s;
        MediaPickerModel::Services services;
        services.gallery = &gallery;
        services.camera = &camera;
        services.lifecycle = &lifecycle;
        services.onPicked = [this](PickedMedia media) -> QCoro::Task<bool> {
            picked.push_back(std::move(media));
            co_return false;
        };
        services.onCamera = [this](CameraSession&,
                                   CameraCellSource&) -> QCoro::Task<std::optional<PickedItem>> {
            ++cameraOpened;
            co_return std::nullopt;
        };
        // The albums screen as if the user tapped the last album.
        services.pickAlbum = [this](AlbumChoice choice) -> QCoro::Task<std::optional<XAlbum>> {
            ++albumsOffered;
            co_return choice.albums.back();
        };
        model = std::make_unique<MediaPickerModel>(MediaPickerModel::Options{10, std::nullopt},
                                                   std::move(services));
        model->start();
        window.resize(1000, 700);
        view = new PickerSheetView(*model, &window);
        view->setGeometry(0, 315, 1000, 385);
        window.show();
        const bool withCamera = camera.cameraGranted;
        ASSERT_TRUE(waitUntil(
            [&] {
                const bool listed = model->showsPlaceholder() || model->assets().size() == 300;
                return (model->liveCamera() || !withCamera || model->showsPlaceholder()) &&
                       listed && model->cameraAllowed().has_value();
            },
            5s));
        settleView();
    }
    void TearDown() override {
        delete std::exchange(view, nullptr);
        if (model) {
            model->dispose();
            model.reset();
        }
        settleView();
    }

    QStringList pickedIds() const {
        QStringList ids;
        for (const auto& item : picked.back().items) {
            ids << item.asset.id;
        }
        return ids;
    }

    tovik::test::ScopedMediaHost host;
    test::FakeGallery gallery;
    test::ScriptedCamera camera;
    ManualAppLifecycle lifecycle;
    std::unique_ptr<MediaPickerModel> model;
    QWidget window;
    PickerSheetView* view = nullptr;
    std::vector<PickedMedia> picked;
    int cameraOpened = 0;
    int albumsOffered = 0;
};

TEST_F(PickerSheetViewTest, RingsSelectInOrderAndSendHandsThemOnInThatOrder) {
    // With the camera in column 0, asset 0 is the tile beside it.
    EXPECT_EQ(view->tileRect(0).left(), view->tileRect(0).width() + 2);
    for (const int index : {3, 0, 6}) {
        clickAt(*view, view->ringRect(index).center());
    }
    EXPECT_EQ(model->selection().size(), 3);
    EXPECT_EQ(model->selection().indexOf(QStringLiteral("p6")), 3);
    ASSERT_FALSE(view->sendRect().isEmpty());
    clickAt(*view, view->sendRect().center());
    settleView();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(pickedIds(), (QStringList{"p3", "p0", "p6"}));
    // The user came back: Enter sends the same selection again.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    settleView();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(pickedIds(), (QStringList{"p3", "p0", "p6"}));
}

TEST_F(PickerSheetViewTest, ThePillsCountRollsWithTheSelection) {
    ASSERT_NE(view->selectionCount(), nullptr);
    EXPECT_FALSE(view->selectionCount()->isVisible()) << "no pill without a selection";
    // The first eight rings are on screen; the last two go through the selection itself.
    for (int index = 0; index < 8; ++index) {
        clickAt(*view, view->ringRect(index).center());
    }
    // The pill pops in with the first; the count lays itself over it once it has.
    ASSERT_TRUE(waitUntil([&] { return view->toggleMotion().resting(); }, 5s));
    for (std::size_t index : {8u, 9u}) {
        model->selection().toggle(model->assets()[index]);
    }
    CountOdometer& count = *view->selectionCount();
    EXPECT_TRUE(count.isVisible());
    EXPECT_EQ(count.value(), 10);
    EXPECT_TRUE(count.isAnimating()) << "9 to 10 rolls the units";
    const QRectF pill = view->pillRect();
    EXPECT_TRUE(pill.contains(QRectF(count.geometry()).center())) << "it sits in the pill";
    clickAt(*view, view->ringRect(3).center());
    EXPECT_EQ(count.value(), 9);
    const std::vector<XAsset> left = model->selection().items();
    for (const XAsset& asset : left) {
        model->selection().toggle(asset);
    }
    EXPECT_FALSE(count.isVisible()) << "the pill paints it while it shrinks away";
    EXPECT_EQ(count.value(), 1) << "the count it had last";
    ASSERT_TRUE(waitUntil([&] { return view->toggleMotion().resting(); }, 5s));
    EXPECT_FALSE(count.isVisible()) << "it goes with the pill";
}

TEST_F(PickerSheetViewTest, APressedTileDimsUntilThePressEnds) {
    const QPointF middle = view->tileRect(0).center();
    const auto shown = [&] { return view->grab().toImage().pixelColor(middle.toPoint()); };
    settleView();
    const QColor resting = shown();
    QMouseEvent press(QEvent::MouseButtonPress, middle, view->mapToGlobal(middle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    const QColor pressed = shown();
    EXPECT_NE(pressed, resting) << "the pressed tile is dimmed";
    // Moved off and let go: no tap, and the tile is as it was.
    const QPointF away = middle + QPointF(0, 40);
    QMouseEvent release(QEvent::MouseButtonRelease, away, view->mapToGlobal(away), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(shown(), resting);
    EXPECT_TRUE(picked.empty());
}

TEST_F(PickerSheetViewTest, ATileComposesItselfAloneAndTheCameraCellOpensTheCamera) {
    clickAt(*view, view->ringRect(1).center());
    clickAt(*view, view->tileRect(3).center());
    settleView();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(pickedIds(), QStringList{"p3"});
    ASSERT_TRUE(picked.back().origin && picked.back().origin->opening);
    EXPECT_FALSE(picked.back().origin->opening->windowRect.isEmpty());
    clickAt(*view, view->cameraRect().center());
    settleView();
    EXPECT_EQ(cameraOpened, 1);
}

TEST_F(PickerSheetViewTest, ACoveredCameraCellShowsNothingAndTakesNoClicks) {
    CameraCellSource& cell = model->cameraCell();
    auto* preview = tovik::test::widgetOf<CameraThumb>(*view);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->look(), CameraThumbLook::cell());
    // The camera page takes the cell's place on screen from here.
    const std::optional<QRectF> place = cell.rect();
    ASSERT_TRUE(place);
    EXPECT_EQ(*place,
              QRectF(view->mapToGlobal(view->cameraRect().topLeft()), view->cameraRect().size()));

    cell.cover();
    EXPECT_FALSE(preview->isVisible()) << "the page's flight draws the preview meanwhile";
    clickAt(*view, view->cameraRect().center());
    settleView();
    EXPECT_EQ(cameraOpened, 0);

    cell.uncover();
    EXPECT_TRUE(preview->isVisible());
    clickAt(*view, view->cameraRect().center());
    settleView();
    EXPECT_EQ(cameraOpened, 1);

    // Scrolled out of the grid, the cell has no place on screen.
    view->scrollTo(5000);
    EXPECT_EQ(cell.rect(), std::nullopt);
}

TEST_F(PickerSheetViewTest, TheStripsTilesAreReachedWhereTheyShowAndTheGridsAreNot) {
    for (const int index : {3, 0, 6}) {
        clickAt(*view, view->ringRect(index).center());
    }
    clickAt(*view, view->pillRect().center());
    ASSERT_EQ(model->displayMode(), PickerDisplayMode::selected);
    // The spots that stand over the grid's place: the strip's tiles, those still there.
    const auto tileSpots = [&] {
        std::vector<ReaderSpot*> spots;
        for (ReaderSpot* spot : view->findChildren<ReaderSpot*>()) {
            if (spot->isVisible() && view->gridArea().intersects(QRectF(spot->geometry()))) {
                spots.push_back(spot);
            }
        }
        return spots;
    };
    ASSERT_TRUE(waitUntil([&] { return view->stripTiles().resting(); }, 5s));
    auto spots = tileSpots();
    ASSERT_EQ(spots.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(spots[std::size_t(index)]->geometry(),
                  view->stripTileRect(index).toAlignedRect());
        EXPECT_TRUE(spots[std::size_t(index)]->node().checked());
    }

    // Pressed as Enter does, the middle one lets its tile go: its spot goes at once.
    spots[1]->press();
    EXPECT_EQ(model->selection().indexOf(QStringLiteral("p0")), std::nullopt);
    spots = tileSpots();
    ASSERT_EQ(spots.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return view->stripTiles().resting(); }, 5s));
    spots = tileSpots();
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[1]->geometry(), view->stripTileRect(1).toAlignedRect())
        << "it follows its tile";
}

TEST_F(PickerSheetViewTest, TheTitleOffersTheAlbumsAndTheGridListsTheOneChosen) {
    gallery.albumList = {{"recents", "Recents", 300}, {"trip", "Trip", 2}};
    tovik::test::runTask(model->refreshPhotos());
    gallery.listing = test::photos(500, 2);
    clickAt(*view, view->titleRect().center());
    ASSERT_TRUE(waitUntil([&] { return model->assets() == test::photos(500, 2); }, 5s));
    EXPECT_EQ(albumsOffered, 1);
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));
}

TEST_F(PickerSheetViewTest, ScrollingThreeHundredTilesKeepsAtMostTwoHundredThumbnails) {
    for (double offset = 0; offset < 20000; offset += 150) {
        view->scrollTo(offset);
        view->repaint();
        settleView();
    }
    waitUntil([&] { return model->thumbnails().inflight() == 0; }, 5s);
    EXPECT_LE(model->thumbnails().size(), ThumbnailCache::kCapacity);
    EXPECT_GT(model->thumbnails().size(), 100);
}

// Photo access limited to a selection and the camera refused: both banners above the grid.
class PickerSheetBannersTest : public PickerSheetViewTest {
protected:
    void SetUp() override {
        gallery.granted = XGalleryPermission::limited;
        camera.cameraGranted = false;
        open();
    }
};

TEST_F(PickerSheetBannersTest, TheBannersScrollAboveTheGridAndTheirButtonsAct) {
    ASSERT_FALSE(view->bannerRect(0).isEmpty());
    ASSERT_FALSE(view->bannerRect(1).isEmpty());
    EXPECT_TRUE(view->bannerRect(2).isEmpty());
    EXPECT_EQ(view->bannerRect(0).top(), view->gridArea().top());
    EXPECT_EQ(view->bannerRect(1).top(), view->bannerRect(0).bottom());
    // No live cell: asset 0 starts the first row, under the banners.
    EXPECT_TRUE(view->cameraRect().isEmpty());
    EXPECT_EQ(view->tileRect(0).topLeft(), QPointF(0, view->bannerRect(1).bottom()));

    // A click finds the tile under it below the banners, and a click on a banner's text none.
    clickAt(*view, view->tileRect(3).center());
    clickAt(*view, view->bannerRect(0).topLeft() + QPointF(20, 4));
    settleView();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(pickedIds(), QStringList{"p3"});

    // They scroll away with the grid.
    const double top = view->gridArea().top();
    view->scrollTo(30);
    EXPECT_EQ(view->bannerRect(0).top(), top - 30);
    view->scrollTo(0);

    clickAt(*view, view->bannerButtonRect(0).center());
    settleView();
    EXPECT_EQ(gallery.limitedPickerShown, 1);
    // Asked again, the camera is allowed: its banner goes and the live cell takes column 0.
    clickAt(*view, view->bannerButtonRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return model->liveCamera() != nullptr; }, 5s));
    settleView();
    EXPECT_TRUE(view->bannerRect(1).isEmpty());
    EXPECT_EQ(view->cameraRect().top(), view->bannerRect(0).bottom());
    EXPECT_EQ(view->tileRect(0).left(), view->tileRect(0).width() + 2);
}

// Without photo access the placeholder stands instead of the grid; its button asks when access
// was never asked for, and opens the system settings once it was refused.
class PickerSheetPlaceholderTest : public PickerSheetViewTest {
protected:
    void SetUp() override {}
};

TEST_F(PickerSheetPlaceholderTest, ItsButtonAsksOrOpensTheSettings) {
    struct Case {
        XGalleryPermission permission;
        int requests;
        int settingsOpened;
    };
    const Case cases[] = {
        {XGalleryPermission::notDetermined, 1, 0},
        {XGalleryPermission::denied, 0, 1},
        {XGalleryPermission::restricted, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.permission));
        gallery.granted = c.permission;
        gallery.requests = 0;
        gallery.settingsOpened = 0;
        open();
        ASSERT_TRUE(model->showsPlaceholder());
        EXPECT_FALSE(model->liveCamera()) << "no camera without photo access";
        const QRectF button = view->placeholderButtonRect();
        ASSERT_FALSE(button.isEmpty());
        clickAt(*view, view->gridArea().topLeft() + QPointF(8, 8)); // beside the button: nothing
        clickAt(*view, button.center());
        settleView();
        EXPECT_EQ(gallery.requests, c.requests);
        EXPECT_EQ(gallery.settingsOpened, c.settingsOpened);
        TearDown();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
