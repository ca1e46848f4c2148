// The picker's live camera cell in the running program holds the camera only while the picker is
// what the user sees: Alice's picker, covered by the compose page of a photo she clicked, in a
// minimised window, or with its albums or its selected strip in the grid's place, lets the
// synthetic camera go, and opens it again once the cell shows. The avatar picker's cell opens a
// camera screen for photos only.

#include "app/widgets/buttons.h"
#include "tests/app/shell/camera_launch_fixture.h"
#include "tests/native/vexo/camera/capture_doubles.h"
#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/picker/album_list.h"
#include "vexo/src/media/picker/albums_view.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

// The synthetic test camera, counting the camera streams open at the moment (opened by the
// plug-in's instances and not yet let go) and the microphone's sources capturing. Streams open
// and close on the instances' own threads.
class CountingCameraBackend final : public orvane::camera::CameraBackend {
public:
    std::vector<orvane::camera::CameraDevice> devices() override { return _cameras->devices(); }
    std::unique_ptr<orvane::camera::CameraStream>
    openCamera(const QString& id, orvane::camera::CameraError* error) override {
        auto stream = _cameras->openCamera(id, error);
        if (!stream) {
            return nullptr;
        }
        return std::make_unique<Counted>(std::move(stream), _open);
    }
    std::unique_ptr<orvane::camera::MicrophoneStream> openMicrophone() override {
        return std::make_unique<orvane::test::CountingMicrophone>(_cameras->openMicrophone(),
                                                                  _capturing);
    }
    bool hasMicrophone() override { return _cameras->hasMicrophone(); }

    int openStreams() const { return _open->load(); }
    int capturingMicrophones() const { return _capturing->load(); }

private:
    class Counted final : public orvane::camera::CameraStream {
    public:
        Counted(std::unique_ptr<CameraStream> stream, std::shared_ptr<std::atomic<int>> open)
            : _stream(std::move(stream)), _open(std::move(open)) {
            ++*_open;
        }
        ~Counted() override {
            _stream.reset();
            --*_open;
        }
        QSize frameSize() const override { return _stream->frameSize(); }
        void start(Callbacks callbacks) override { _stream->start(std::move(callbacks)); }
        void stop() override { _stream->stop(); }
        bool running() const override { return _stream->running(); }

    private:
        std::unique_ptr<CameraStream> _stream;
        std::shared_ptr<std::atomic<int>> _open;
    };

    std::shared_ptr<orvane::camera::SyntheticCameraBackend> _cameras =
        std::make_shared<orvane::camera::SyntheticCameraBackend>();
    std::shared_ptr<std::atomic<int>> _open = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> _capturing = std::make_shared<std::atomic<int>>(0);
};

class CameraCellLifetimeLaunchTest : public test::CameraLaunchFixture {
protected:
    std::shared_ptr<orvane::camera::CameraBackend> cameraBackend() override { return cameras; }

    bool cameraOpen(bool open) {
        return waitUntil([&] { return (cameras->openStreams() > 0) == open; }, 20s);
    }

    void pressEscape() {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(
            QApplication::focusWidget() ? QApplication::focusWidget() : &window(), &escape);
    }

    std::shared_ptr<CountingCameraBackend> cameras = std::make_shared<CountingCameraBackend>();
};

TEST_F(CameraCellLifetimeLaunchTest, TheCellLetsTheCameraGoWhileCoveredOrMinimisedAndTakesItBack) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(cameras->openStreams(), 1);
    const auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);

    // A photo clicked in the grid opens the compose page over the picker.
    clickAt(*sheet, sheet->tileRect(0).center());
    std::shared_ptr<vexo::ComposePage> compose;
    ASSERT_TRUE(waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "the compose page covers the picker";
    EXPECT_TRUE(cameraOpen(false)) << "the covered picker's camera is closed";
    EXPECT_EQ(picker->model().liveCamera(), nullptr);

    // Back on the picker without sending: the cell opens the camera again.
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 10s)) << "Escape closes the page";
    ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() == picker; }, 10s));
    EXPECT_TRUE(cameraOpen(true)) << "the picker shows again: its camera opens";
    EXPECT_TRUE(cellShowsPicture(*sheet));

    // The window minimised and shown again.
    window().showMinimized();
    EXPECT_TRUE(cameraOpen(false)) << "the minimised window's picker closes its camera";
    window().showNormal();
    EXPECT_TRUE(cameraOpen(true)) << "the window shows again: the camera opens";
    EXPECT_TRUE(cellShowsPicture(*sheet));
    EXPECT_EQ(cameras->openStreams(), 1) << "one camera at a time";
}

TEST_F(CameraCellLifetimeLaunchTest, TheAvatarPickersCellTakesPhotosOnly) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openAvatarPicker();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(cellShowsPicture(*sheet)) << "the avatar picker shows the live cell";

    clickAt(*sheet, sheet->cameraRect().center());
    std::shared_ptr<vexo::CameraPage> camera;
    ASSERT_TRUE(waitUntil([&] { return (camera = active<vexo::CameraPage>()) != nullptr; }, 20s))
        << "the cell opens the camera screen";
    EXPECT_EQ(camera->model().filter(), vexo::CameraFilter::imageOnly);
    EXPECT_FALSE(camera->model().showsModeSwitch());
    EXPECT_FALSE(camera->model().recordsOnLongPress());
    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return camera->popped(); }, 10s));
}

// A library with a second album, so that the title opens the albums.
class CameraCellSightLaunchTest : public CameraCellLifetimeLaunchTest {
protected:
    void writeLibrary() override {
        CameraCellLifetimeLaunchTest::writeLibrary();
        const QString trip = roots.pictures + QStringLiteral("/Trip");
        ASSERT_TRUE(QDir().mkpath(trip));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        writePhoto(trip + QStringLiteral("/beach.jpg"), picture,
                   QDateTime::currentDateTimeUtc().addDays(-1));
    }
    std::size_t listedItems() const override { return std::size_t(kPhotos + 1); }
};

// What stands in the grid's place for a while, and how the user brings the grid back.
struct StandIn {
    const char* why;
    std::function<void()> show;
    std::function<void()> back;
};

TEST_F(CameraCellSightLaunchTest, TheCellLetsTheCameraGoWhileAnotherViewStandsInTheGridsPlace) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    const auto albumsShown = [&] {
        vexo::AlbumsView* albums = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            albums = window().findChild<vexo::AlbumsView*>(QStringLiteral("AlbumsView"));
            return albums && albums->isVisible() && settles(*albums);
        })) << "the title opens the albums";
        return albums;
    };
    const StandIn standIns[] = {
        {"the albums",
         [&] {
             clickAt(*sheet, sheet->titleRect().center());
             albumsShown();
         },
         [&] {
             if (vexo::AlbumsView* albums = albumsShown()) {
                 vexo::AlbumList& list = albums->list();
                 clickAt(list, list.rowRect(0).center());
             }
         }},
        {"the selected strip",
         [&] {
             clickAt(*sheet, sheet->ringRect(0).center());
             clickAt(*sheet, sheet->pillRect().center());
         },
         [&] { clickAt(*sheet, sheet->pillRect().center()); }},
    };
    for (const StandIn& standIn : standIns) {
        SCOPED_TRACE(standIn.why);
        ASSERT_TRUE(cameraOpen(true));
        standIn.show();
        EXPECT_TRUE(cameraOpen(false)) << "the cell out of sight lets the camera go";
        standIn.back();
        EXPECT_TRUE(cameraOpen(true)) << "the grid shows again: its cell opens the camera";
        EXPECT_TRUE(cellShowsPicture(*sheet));
    }
    EXPECT_EQ(cameras->openStreams(), 1) << "one camera at a time";
}

// Movies whose writer fails at the first frame, on its own.
class FailingRecorderLaunchTest : public CameraCellLifetimeLaunchTest {
protected:
    orvane::camera::MovieWriterFactory movieWriters() override {
        return [](const QString&, QString*) -> std::unique_ptr<orvane::camera::MovieWriter> {
            return std::make_unique<orvane::test::RefusingMovieWriter>();
        };
    }
};

TEST_F(FailingRecorderLaunchTest, TheMicrophoneClosesWhenTheRecordingFailsOnItsOwn) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    clickAt(*sheet, sheet->cameraRect().center());
    std::shared_ptr<vexo::CameraPage> camera;
    ASSERT_TRUE(waitUntil(
        [&] {
            camera = active<vexo::CameraPage>();
            return camera && camera->flightProgress() >= 1 &&
                   test::widgetOf<vexo::CameraButton>(window());
        },
        20s))
        << "the cell opens the camera screen";
    EXPECT_EQ(cameras->capturingMicrophones(), 0) << "the preview holds no microphone";

    // A right click on the shutter records; the movie fails at its first frame.
    auto* shutter = test::widgetOf<vexo::CameraButton>(window());
    const QPointF middle = QRectF(shutter->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, shutter->mapToGlobal(middle),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, shutter->mapToGlobal(middle),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &release);
    ASSERT_TRUE(waitUntil([&] { return camera->model().recording(); }, 20s)) << "it records";
    EXPECT_TRUE(waitUntil([&] { return cameras->capturingMicrophones() == 0; }, 20s))
        << "the failed recording takes no more sound";

    // Ended by the user, it says why; closing the screen leaves nothing open.
    clickOn(*shutter);
    EXPECT_TRUE(waitUntil([&] { return camera->model().errorMessage().has_value(); }, 20s));
    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return camera->popped(); }, 10s));
    EXPECT_EQ(cameras->capturingMicrophones(), 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
