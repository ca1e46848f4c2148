// The media picker in the running program against the simulator, over libraries in the test's
// own home, driven through the window.
//
// A large library: 250 generated photos in Pictures and three clips in Videos. Alice's sheet lists
// the newest 200 as tiles and scrolls through all of them, each showing its picture, while it
// holds no more than 200 thumbnails, also after the window changed width and every tile asks
// again at its new size. A photo copied into Pictures while the sheet is open comes first in the
// grid without the sheet being opened again.
//
// The camera as the host's camera plug-in answers it: with no camera listed the grid has no live
// cell and no banner; with the camera refused the banner above the grid says so and its button
// asks again.

#include "native/vexo/camera/camera_plugin.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "tests/app/shell/media_picker_launch_fixture.h"

#include <QWheelEvent>

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr int kLibraryPhotos = 250;
constexpr int kLibraryClips = 3;
constexpr int kListed = 200;

// The one colour of library photo i (photo 0 is the newest); never pure red.
QColor libraryColour(int index) {
    return QColor::fromHsv(index * 47 % 360, 160, 200);
}

// The photos whose tiles are in sight in the sheet's grid.
std::vector<QString> photosInSight(vexo::PickerSheetView& sheet, vexo::MediaPickerModel& model) {
    std::vector<QString> ids;
    const QRectF area = sheet.gridArea();
    for (int index = 0; index < int(model.assets().size()); ++index) {
        if (sheet.tileRect(index).intersects(area)) {
            ids.push_back(model.assets()[std::size_t(index)].id);
        }
    }
    return ids;
}

// The picture a photo's tile shows, none while it shows only its fill.
std::shared_ptr<const QImage> tilePicture(vexo::MediaPickerModel& model, const QString& id) {
    vexo::PickerFlightSource* source = model.sources().sourceFor(id, vexo::PickerViewKind::grid);
    return source ? source->snapshot() : nullptr;
}

class MediaPickerLibraryLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    // photo-000.jpg (the newest) to photo-249.jpg, a second apart, JPEGs just large enough to
    // fill their tiles; three clips, older still.
    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        ASSERT_TRUE(QDir().mkpath(roots.videos));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < kLibraryPhotos; ++i) {
            picture.fill(libraryColour(i));
            writePhoto(roots.pictures +
                           QStringLiteral("/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                       picture, newest.addSecs(-i));
        }
        for (int i = 0; i < kLibraryClips; ++i) {
            orvane::test::TestVideo clip;
            clip.frames = 10;
            const QString path = roots.videos + QStringLiteral("/clip-%1.mp4").arg(i);
            ASSERT_TRUE(orvane::test::writeTestVideo(path, clip));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(newest.addSecs(-1000 - i), QFileDevice::FileModificationTime));
        }
    }
    std::size_t listedItems() const override { return kListed; }

    // The wheel turned over the middle of `widget` by `pixels` (down when positive), delivered to
    // what the window shows there.
    void wheelOver(QWidget& widget, double pixels) {
        const QPoint at = widget.mapTo(&window(), widget.rect().center());
        QWidget* target = window().childAt(at);
        if (!target) {
            target = &window();
        }
        const QPoint delta(0, -int(pixels));
        QWheelEvent event(target->mapFrom(&window(), QPointF(at)),
                          window().mapToGlobal(QPointF(at)), delta, delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // Scrolls the sheet's grid by the wheel from where it is to one end (down, or up when
    // `upwards`), waiting at each step until every tile in sight shows its picture. Answers the
    // photos whose tiles showed their pictures and notes the most thumbnails held.
    std::set<QString> scrollThrough(vexo::PickerSheetView& sheet, vexo::MediaPickerModel& model,
                                    bool upwards) {
        std::set<QString> shown;
        for (int step = 0; step < 400; ++step) {
            const auto allShow = [&] {
                bool all = true;
                for (const QString& id : photosInSight(sheet, model)) {
                    if (!shown.count(id) && tilePicture(model, id)) {
                        shown.insert(id);
                    }
                    all = all && shown.count(id);
                }
                return all;
            };
            EXPECT_TRUE(waitUntil(allShow, 10s))
                << "the tiles in sight show their pictures at " << sheet.scrollOffset();
            mostHeld = std::max(mostHeld, model.thumbnails().size());
            const double before = sheet.scrollOffset();
            wheelOver(sheet, (upwards ? -1 : 1) * sheet.gridArea().height());
            if (sheet.scrollOffset() == before) {
                break;
            }
        }
        return shown;
    }

    vexo::PickerSheetView* sheet = nullptr;
    std::shared_ptr<vexo::MediaPickerPage> page;

    // Alice's sheet on her chat with Bob in a window of `size`, listing the newest 200.
    void openSheet(QSize size) {
        launchAliceBesideBob(size);
        sheet = openPickerFromChat();
        ASSERT_NE(sheet, nullptr);
        page = active<vexo::MediaPickerPage>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->model().title(), QStringLiteral("Recents"));
        ASSERT_EQ(fileNameOf(page->model().assets().front()), QStringLiteral("photo-000.jpg"));
        ASSERT_EQ(fileNameOf(page->model().assets().back()), QStringLiteral("photo-199.jpg"));
    }

    int mostHeld = 0;
};

TEST_F(MediaPickerLibraryLaunchTest, APhotoCopiedInShowsFirstAndEveryTileShowsItsPicture) {
    ASSERT_NO_FATAL_FAILURE(openSheet({1200, 800}));
    vexo::MediaPickerModel& model = page->model();

    // Copied in while the sheet is open: first in the grid, showing its picture.
    QImage red(320, 240, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString outside = home.path() + QStringLiteral("/incoming.jpg");
    ASSERT_TRUE(orvane::test::writeBytes(outside, orvane::test::jpegWithOrientation(red, 1)));
    ASSERT_TRUE(QFile::copy(outside, roots.pictures + QStringLiteral("/copied.jpg")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !model.assets().empty() &&
                   fileNameOf(model.assets().front()) == QStringLiteral("copied.jpg");
        },
        10s))
        << "the copied photo is listed first";
    EXPECT_EQ(model.assets().size(), std::size_t(kListed));
    EXPECT_EQ(active<vexo::MediaPickerPage>(), page) << "the same sheet, never reopened";
    const QString copied = model.assets().front().id;
    std::shared_ptr<const QImage> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = tilePicture(model, copied)) != nullptr; }, 10s))
        << "its tile shows its picture";
    const QColor middle = shown->pixelColor(shown->rect().center());
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
    saveWindow(QStringLiteral("media-picker-library-copied"));

    EXPECT_EQ(scrollThrough(*sheet, model, false).size(), std::size_t(kListed))
        << "every one of the 200 tiles showed its picture";
    EXPECT_TRUE(sheet->tileRect(kListed - 1).intersects(sheet->gridArea()))
        << "the last tile is in sight at the end";
    EXPECT_LE(mostHeld, vexo::ThumbnailCache::kCapacity);
    saveWindow(QStringLiteral("media-picker-library-end"));
}

TEST_F(MediaPickerLibraryLaunchTest, NarrowedEveryTileAsksAgainAndAtMostTwoHundredAreHeld) {
    // Small tiles, which ask for small pictures.
    ASSERT_NO_FATAL_FAILURE(openSheet({900, 700}));
    vexo::MediaPickerModel& model = page->model();
    ASSERT_EQ(scrollThrough(*sheet, model, false).size(), std::size_t(kListed));
    EXPECT_EQ(model.thumbnails().size(), vexo::ThumbnailCache::kCapacity);

    // Narrower, each tile asks for a smaller picture: as many new thumbnails again, and the
    // oldest go.
    const int wider = sheet->width();
    window().resize(760, window().height());
    ASSERT_TRUE(waitUntil([&] { return sheet->width() < wider; }, 10s))
        << "the sheet follows the window";
    ASSERT_TRUE(settles(*sheet));
    EXPECT_EQ(scrollThrough(*sheet, model, true).size(), std::size_t(kListed))
        << "scrolled back, every tile showed its picture again";
    EXPECT_EQ(sheet->scrollOffset(), 0);
    EXPECT_LE(mostHeld, vexo::ThumbnailCache::kCapacity);
    EXPECT_EQ(model.thumbnails().size(), vexo::ThumbnailCache::kCapacity);
    saveWindow(QStringLiteral("media-picker-library-narrowed"));
}

// Whether the camera may be used, as the desktop would answer.
class CameraAnswer final : public orvane::CapturePermissions {
public:
    explicit CameraAnswer(bool allowed) : _allowed(allowed) {}
    bool isGranted(orvane::CaptureFacility facility) const override {
        return facility != orvane::CaptureFacility::Camera || _allowed;
    }
    bool request(orvane::CaptureFacility facility) override {
        ++requests;
        return isGranted(facility);
    }
    int requests = 0;

private:
    bool _allowed;
};

// A dozen photos, and the host's camera plug-in with no camera or a refused one.
class MediaPickerCameraLaunchTest : public test::MediaPickerLaunchFixture {
protected:
    void TearDown() override {
        // Later tests in this process find no camera plug-in rather than a gone one.
        test::pickerPluginHost().host().setMessageHandler(QStringLiteral("vexo/camera"), {});
        test::pickerPluginHost().host().setMessageHandler(QStringLiteral("vexo/camera/events"), {});
        MediaPickerLaunchFixture::TearDown();
    }

    void writeLibrary() override {
        ASSERT_TRUE(QDir().mkpath(roots.pictures));
        const QDateTime newest = QDateTime::currentDateTimeUtc().addSecs(-600);
        QImage picture(64, 48, QImage::Format_RGB32);
        for (int i = 0; i < 12; ++i) {
            picture.fill(libraryColour(i * 20));
            writePhoto(roots.pictures + QStringLiteral("/photo-%1.jpg").arg(i), picture,
                       newest.addSecs(-60 * i));
        }
    }
    std::size_t listedItems() const override { return 12; }

    // The host's camera plug-in over `devices`, the camera allowed or not.
    void serveCamera(std::shared_ptr<orvane::camera::CameraBackend> devices, bool allowed) {
        permissions = std::make_shared<CameraAnswer>(allowed);
        camera = std::make_shared<orvane::CameraPlugin>(
            orvane::camera::CaptureContext{
                orvane::camera::makeLazyCameraBackend([devices] { return devices; }),
                // Nothing is recorded here.
                [](const QString&, QString* error) {
                    *error = QStringLiteral("no recordings in this test");
                    return std::unique_ptr<orvane::camera::MovieWriter>();
                },
                QDir(home.path()).filePath(QStringLiteral("vexo_camera")),
                orvane::camera::steadyNow},
            permissions);
        orvane::PluginRegistrar registrar(test::pickerPluginHost().host());
        camera->registerWith(registrar);
    }

    std::shared_ptr<CameraAnswer> permissions;
    std::shared_ptr<orvane::CameraPlugin> camera;
};

TEST_F(MediaPickerCameraLaunchTest, WithNoCameraTheGridHasNoLiveCellAndNoBanner) {
    serveCamera(orvane::camera::makeEmptyCameraBackend(), true);
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    vexo::MediaPickerModel& model = active<vexo::MediaPickerPage>()->model();
    ASSERT_TRUE(waitUntil([&] { return model.cameraAllowed().has_value(); }, 10s));
    EXPECT_EQ(model.cameraAllowed(), true);
    // Once the camera was looked for and none found.
    ASSERT_TRUE(waitUntil([&] { return model.cameraSession() != nullptr; }, 10s));
    EXPECT_FALSE(waitUntil([&] { return model.liveCamera() != nullptr; }, 500ms));
    EXPECT_TRUE(model.banners().empty());
    EXPECT_TRUE(sheet->cameraRect().isEmpty());
    EXPECT_TRUE(sheet->bannerRect(0).isEmpty());
    EXPECT_EQ(sheet->tileRect(0).topLeft(), sheet->gridArea().topLeft())
        << "the newest photo starts the grid";
    saveWindow(QStringLiteral("media-picker-no-camera"));

    clickAt(*sheet, sheet->ringRect(0).center());
    EXPECT_EQ(model.selection().size(), 1) << "tiles answer where they are painted";
}

TEST_F(MediaPickerCameraLaunchTest, ARefusedCameraShowsItsBannerWhoseButtonAsksAgain) {
    auto synthetic = std::make_shared<orvane::camera::SyntheticCameraBackend>();
    serveCamera(synthetic, false);
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerFromChat();
    ASSERT_NE(sheet, nullptr);
    vexo::MediaPickerModel& model = active<vexo::MediaPickerPage>()->model();
    ASSERT_TRUE(waitUntil([&] { return model.cameraAllowed().has_value(); }, 10s));
    EXPECT_EQ(model.cameraAllowed(), false);
    EXPECT_EQ(model.banners(), std::vector{vexo::PickerBanner::cameraRefused});
    EXPECT_FALSE(model.liveCamera());
    ASSERT_TRUE(waitUntil([&] { return !sheet->bannerRect(0).isEmpty(); }, 10s));
    EXPECT_EQ(sheet->bannerRect(0).top(), sheet->gridArea().top());
    EXPECT_EQ(sheet->tileRect(0).top(), sheet->bannerRect(0).bottom());
    saveWindow(QStringLiteral("media-picker-camera-refused"));

    clickAt(*sheet, sheet->bannerButtonRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return permissions->requests == 1; }, 10s))
        << "the banner's button asks for the camera";
    // Still refused: the banner stays.
    EXPECT_EQ(model.banners(), std::vector{vexo::PickerBanner::cameraRefused});
    EXPECT_FALSE(model.liveCamera());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
