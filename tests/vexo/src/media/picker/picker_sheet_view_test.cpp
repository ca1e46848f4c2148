#include "tests/support/fake_media_host.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/picker/fake_gallery.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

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
    void SetUp() override {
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
        services.onCamera = [this](CameraSession&) -> QCoro::Task<std::optional<PickedItem>> {
            ++cameraOpened;
            co_return std::nullopt;
        };
        model = std::make_unique<MediaPickerModel>(MediaPickerModel::Options{10, std::nullopt},
                                                   std::move(services));
        model->start();
        window.resize(1000, 700);
        view = new PickerSheetView(*model, &window);
        view->setGeometry(0, 315, 1000, 385);
        window.show();
        ASSERT_TRUE(
            waitUntil([&] { return model->liveCamera() && model->assets().size() == 300; }, 5s));
        settleView();
    }
    void TearDown() override {
        delete view;
        model->dispose();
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

TEST_F(PickerSheetViewTest, ATileComposesItselfAloneAndTheCameraCellOpensTheCamera) {
    clickAt(*view, view->ringRect(1).center());
    clickAt(*view, view->tileRect(3).center());
    settleView();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(pickedIds(), QStringList{"p3"});
    EXPECT_FALSE(picked.back().flightRect->isEmpty());
    clickAt(*view, view->cameraRect().center());
    settleView();
    EXPECT_EQ(cameraOpened, 1);
}

TEST_F(PickerSheetViewTest, TheTitleOpensTheAlbumsAndARowListsIt) {
    gallery.albumList = {{"recents", "Recents", 300}, {"trip", "Trip", 2}};
    tovik::test::runTask(model->refreshPhotos());
    clickAt(*view, view->titleRect().center());
    EXPECT_TRUE(view->showsAlbums());
    gallery.listing = test::photos(500, 2);
    clickAt(*view, view->albumRowRect(1).center());
    settleView();
    EXPECT_FALSE(view->showsAlbums());
    EXPECT_EQ(model->title(), QStringLiteral("Trip"));
    EXPECT_EQ(model->assets(), test::photos(500, 2));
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

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
