// The picker's live camera cell in the running program against the simulator, the host's camera
// plug-in serving the synthetic test camera in this process (no device): Alice opens the Album
// tile in her chat with Bob, the first cell shows the camera's moving picture, a click flies that
// picture up into the camera screen, the shutter leads to the compose page and Bob receives an
// upright 1280 × 720 photo with the test card's red mark on the left. Closing the screen flies
// the picture back into the cell.

#include "app/app_main.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/net/connection.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "native/app/host.h"
#include "native/vexo/file_plugin.h"
#include "native/vexo/media_engine.h"
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "native/vexo/window_plugin.h"
#include "tests/app/shell/camera_launch_fixture.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/native/vexo/camera/movie_probe.h"
#include "tests/native/vexo/camera/movie_start_watch.h"
#include "tests/native/vexo/memory_secret_backend.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/held_video_exports.h"
#include "tests/support/in_process_video_host.h"
#include "tests/support/monotonic_path.h"
#include "tests/support/run_task.h"
#include "tests/support/stepped_frame_ticker.h"
#include "tests/support/widget_lookup.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/media/camera/camera_controls.h"
#include "vexo/src/media/camera/camera_page.h"
#include "vexo/src/media/camera/camera_session.h"
#include "vexo/src/media/camera/camera_thumb.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/trim_scrubber_view.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/picker/media_picker_page.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

// Where the camera's preview is in the window at one moment.
struct PreviewSample {
    QRect rect;
    bool cellShown = false;
};

class CameraCellLaunchTest : public test::CameraLaunchFixture {
protected:
    // Samples the camera screen's preview at every turn of the event loop until `done`.
    std::vector<PreviewSample> sampleFlight(vexo::PickerSheetView& sheet,
                                            const std::function<bool()>& done) {
        std::vector<PreviewSample> samples;
        waitUntil(
            [&] {
                if (vexo::CameraThumb* thumb = pagePreview(sheet); thumb && thumb->isVisible()) {
                    const QRect rect(thumb->mapTo(&window(), QPoint()), thumb->size());
                    if (samples.empty() || samples.back().rect != rect) {
                        vexo::CameraThumb* cell = cellPreview(sheet);
                        samples.push_back({rect, cell && cell->isVisible()});
                    }
                }
                return done();
            },
            10s);
        return samples;
    }

    QRect cellInWindow(vexo::PickerSheetView& sheet) {
        const QRectF cell = sheet.cameraRect();
        return QRectF(sheet.mapTo(&window(), cell.topLeft()), cell.size()).toRect();
    }

    // Each side of the sampled preview moves one way only, from `from` to `to`, where it ends
    // (or, when `reached` is false, towards which the last sample has come nearer than the first).
    static void expectFlight(const std::vector<PreviewSample>& samples, const QRect& from,
                             const QRect& to, bool reached = true) {
        ASSERT_GE(samples.size(), 2u) << "the preview is seen on its way";
        EXPECT_NE(samples.front().rect, to) << "the preview is seen before it arrives";
        std::vector<QRect> path;
        for (const PreviewSample& sample : samples) {
            path.push_back(sample.rect);
            EXPECT_FALSE(sample.cellShown) << "the cell shows nothing during the flight";
        }
        test::expectMonotonicPath(path, from, to);
        const QRect last = samples.back().rect;
        if (reached) {
            EXPECT_EQ(last, to);
        } else {
            // The page goes in the turn of its last step, and a starved loop may not have painted
            // the steps before it: the last frame seen is on its way, nearer the cell than the
            // first.
            const QRect first = samples.front().rect;
            EXPECT_LT(std::abs(last.width() - to.width()), std::abs(first.width() - to.width()))
                << "the preview moves towards " << to.x() << "," << to.y();
        }
    }

    // Clicks the live cell and follows the preview up into the camera screen.
    std::shared_ptr<vexo::CameraPage> openCameraFromCell(vexo::PickerSheetView& sheet,
                                                         QRect* landed) {
        const QRect cell = cellInWindow(sheet);
        // The flight is followed frame by frame on its own clock, however busy the machine.
        test::SteppedFrameTicker& frames = stepFrames();
        clickAt(sheet, sheet.cameraRect().center());
        std::shared_ptr<vexo::CameraPage> page;
        const auto samples = sampleFlight(sheet, [&] {
            page = active<vexo::CameraPage>();
            return page && page->flightProgress() >= 1;
        });
        frames.uninstall();
        if (!page) {
            ADD_FAILURE() << "the camera screen opens";
            return nullptr;
        }
        EXPECT_TRUE(page->flies());
        vexo::CameraThumb* preview = pagePreview(sheet);
        if (!preview) {
            ADD_FAILURE() << "the camera screen shows the preview";
            return nullptr;
        }
        *landed = QRect(preview->mapTo(&window(), QPoint()), preview->size());
        expectFlight(samples, cell, *landed);
        if (!samples.empty()) {
            const QRect first = samples.front().rect;
            EXPECT_LE((first.center() - cell.center()).manhattanLength(),
                      (first.center() - landed->center()).manhattanLength())
                << "the preview starts at the cell";
        }
        return page;
    }
};

TEST_F(CameraCellLaunchTest, APhotoTakenFromTheLiveCellReachesBobUprightWithTheMarkOnTheLeft) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    // The cell's picture moves: the card is elsewhere half a second later.
    const QImage first = cellPreview(*sheet)->preview()->lastFrame().copy();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = cellPreview(*sheet)->preview()->lastFrame();
            return now.copy(0, 300, 1280, 200) != first.copy(0, 300, 1280, 200);
        },
        10s))
        << "the cell's picture moves";
    saveWindow(QStringLiteral("camera-cell-in-picker"));

    QRect landed;
    const auto page = openCameraFromCell(*sheet, &landed);
    ASSERT_NE(page, nullptr);
    saveWindow(QStringLiteral("camera-screen-from-cell"));
    auto* shutter = test::widgetOf<vexo::CameraButton>(window());
    ASSERT_NE(shutter, nullptr);
    clickOn(*shutter);

    ASSERT_NE(sendFromComposePage(1), nullptr) << "the photo goes to the compose page and is sent";

    std::vector<proto::ContentContentImage> received;
    ASSERT_TRUE(waitUntil([&] { return !(received = bobsPhotoMessages()).empty(); }, 60s))
        << "Bob receives the photo";
    const QImage photo = downloadAsBob(received.front().image.file());
    ASSERT_EQ(photo.size(), QSize(1280, 720));
    // Upright and not mirrored: the red band is at the left edge, not at the right.
    const QColor left = photo.pixelColor(6, 360);
    const QColor right = photo.pixelColor(1273, 360);
    EXPECT_GT(left.red(), 170);
    EXPECT_LT(left.green(), 90);
    EXPECT_FALSE(right.red() > 170 && right.green() < 90);
    // Upright: the colour bars are along the top.
    EXPECT_GT(photo.pixelColor(100, 40).lightness(), 200) << "the white bar at the top left";
}

TEST_F(CameraCellLaunchTest, ARightClickHeldOnTheShutterRecordsAVideoThatReachesBob) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    QRect landed;
    const auto page = openCameraFromCell(*sheet, &landed);
    ASSERT_NE(page, nullptr);
    auto* shutter = test::widgetOf<vexo::CameraButton>(window());
    ASSERT_NE(shutter, nullptr);

    // The desktop's long press: the right button goes down on the shutter and stays, for two
    // seconds from when the movie has begun (a busy machine can take a while to get there).
    const orvane::test::MovieStartWatch movieStart(page->model().session());
    const QPointF middle = QRectF(shutter->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, shutter->mapToGlobal(middle),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &press);
    ASSERT_TRUE(waitUntil([&] { return page->model().recording(); }, 20s)) << "it records";
    EXPECT_EQ(shutter->state(), vexo::CameraButtonState::recording);
    ASSERT_TRUE(waitUntil([&] { return movieStart.started(); }, 20s))
        << "the recorder writes the movie's first frame";
    waitUntil([] { return false; }, 2s);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, shutter->mapToGlobal(middle),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(shutter, &release);
    // A click in video mode ends the recording.
    clickOn(*shutter);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the recording ends";
    const QStringList movies =
        QDir(cameraFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(movies.size(), 1);
    const orvane::test::MovieProbe movie =
        orvane::test::probeMovie(QDir(cameraFolder()).filePath(movies.front()));
    EXPECT_GE(movie.seconds, 1.8) << "the two seconds held";
    EXPECT_TRUE(movie.h264);
    EXPECT_TRUE(movie.aac);
    ASSERT_NE(sendFromComposePage(1), nullptr) << "the video goes to the compose page and is sent";

    std::optional<proto::ContentContentVideo> video;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const proto::Message& held :
                 bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
                const auto content = proto::contentOf(held.content().toByteArray());
                const auto* found =
                    content ? std::get_if<proto::ContentContentVideo>(&content->content())
                            : nullptr;
                if (held.messageId() > 0 && found) {
                    video = *found;
                }
            }
            return video.has_value();
        },
        60s))
        << "Bob receives the video";
    EXPECT_GE(video->video.duration(), 1) << "about two seconds long";
}

TEST_F(CameraCellLaunchTest, ClosingTheCameraFliesThePreviewBackIntoTheCell) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    const QRect cell = cellInWindow(*sheet);
    QRect landed;
    const auto page = openCameraFromCell(*sheet, &landed);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(cellPreview(*sheet)->isVisible()) << "the cell is empty while the screen is open";

    // The closing flight is followed frame by frame, however busy the machine.
    test::SteppedFrameTicker& frames = stepFrames();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window(),
                            &escape);
    const auto samples =
        sampleFlight(*sheet, [&] { return page->popped() && !pagePreview(*sheet); });
    frames.uninstall();
    ASSERT_TRUE(page->popped()) << "Escape closes the camera screen";
    // The flight ends at the cell, whose preview then shows again. The page goes in the turn
    // of its last step, so the last sample is near the cell rather than on it; every step
    // before it is seen.
    EXPECT_GE(samples.size(), 4u) << "the preview is seen on its way back";
    expectFlight(samples, landed, cell, false);
    ASSERT_TRUE(waitUntil([&] { return cellPreview(*sheet)->isVisible(); }, 5s))
        << "the cell shows its picture again";
    EXPECT_NE(active<vexo::MediaPickerPage>(), nullptr) << "back on the picker";
}

// Recording held with the right button on the shutter, once the movie has begun.
void holdToRecord(vexo::CameraPage& page, vexo::CameraButton& shutter) {
    const orvane::test::MovieStartWatch movieStart(page.model().session());
    const QPointF middle = QRectF(shutter.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, shutter.mapToGlobal(middle),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&shutter, &press);
    ASSERT_TRUE(waitUntil([&] { return page.model().recording(); }, 20s)) << "it records";
    ASSERT_TRUE(waitUntil([&] { return movieStart.started(); }, 20s))
        << "the recorder writes the movie's first frame";
    QMouseEvent release(QEvent::MouseButtonRelease, middle, shutter.mapToGlobal(middle),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&shutter, &release);
}

// Escape, as the keyboard delivers it: to the focus.
void pressEscape(QWidget& fallback) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &fallback,
                            &escape);
}

class CaptureFilesLaunchTest : public CameraCellLaunchTest {
protected:
    // The camera screen opened from the live cell, once it has flown up.
    std::shared_ptr<vexo::CameraPage> openCamera(vexo::PickerSheetView& sheet) {
        std::shared_ptr<vexo::CameraPage> page;
        EXPECT_TRUE(
            waitUntil([&] { return cellPreview(sheet) && cellPreview(sheet)->isVisible(); }, 20s))
            << "the cell shows the camera";
        clickAt(sheet, sheet.cameraRect().center());
        EXPECT_TRUE(waitUntil(
            [&] {
                page = active<vexo::CameraPage>();
                return page && page->flightProgress() >= 1 &&
                       test::widgetOf<vexo::CameraButton>(window());
            },
            20s))
            << "the camera screen opens";
        return page;
    }

    // A recording from the live cell, ended by a click: the compose page it opens.
    std::shared_ptr<vexo::ComposePage> recordVideo(vexo::PickerSheetView& sheet) {
        const auto page = openCamera(sheet);
        if (!page) {
            return nullptr;
        }
        auto* shutter = test::widgetOf<vexo::CameraButton>(window());
        holdToRecord(*page, *shutter);
        clickOn(*shutter);
        EXPECT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the recording ends";
        return composePage();
    }

    std::shared_ptr<vexo::ComposePage> composePage() {
        std::shared_ptr<vexo::ComposePage> compose;
        EXPECT_TRUE(
            waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 20s))
            << "the capture goes to the compose page";
        return compose;
    }

    bool bobReceives(const std::function<bool(const proto::Content&)>& kind) {
        return waitUntil(
            [&] {
                for (const proto::Message& held :
                     bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
                    const auto content = proto::contentOf(held.content().toByteArray());
                    if (held.messageId() > 0 && content && kind(*content)) {
                        return true;
                    }
                }
                return false;
            },
            60s);
    }

    static std::string listed() { return captureFiles().join(u' ').toStdString(); }
};

TEST_F(CaptureFilesLaunchTest, CapturesLeaveNothingBehindWhenDiscardedSentOrBrokenOff) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(captureFiles(), QStringList{});

    // A video, then the compose page closed without sending it.
    auto compose = recordVideo(*sheet);
    ASSERT_NE(compose, nullptr);
    ASSERT_EQ(captureFiles().size(), 1) << "the recording: " << listed();
    ASSERT_TRUE(escapeComposePage()) << "the keys are the compose page's";
    ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 10s)) << "Escape discards the video";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 10s)) << listed();
    compose.reset();

    // A recording, then the camera screen closed while it runs.
    ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() != nullptr; }, 20s))
        << "back on the picker";
    auto page = openCamera(*sheet);
    ASSERT_NE(page, nullptr);
    holdToRecord(*page, *test::widgetOf<vexo::CameraButton>(window()));
    ASSERT_EQ(captureFiles().size(), 1) << "the movie being written: " << listed();
    pressEscape(window());
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 10s)) << "Escape closes the camera";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 20s))
        << "the broken-off recording is deleted: " << listed();
    page.reset();

    // A photo, sent: its upright copy goes once the upload has its own.
    ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() != nullptr; }, 20s));
    page = openCamera(*sheet);
    ASSERT_NE(page, nullptr);
    clickOn(*test::widgetOf<vexo::CameraButton>(window()));
    ASSERT_NE(sendFromComposePage(1), nullptr) << "the photo is sent";
    ASSERT_TRUE(bobReceives([](const proto::Content& content) {
        return std::holds_alternative<proto::ContentContentImage>(content.content());
    })) << "Bob receives the photo";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 10s)) << listed();
    page.reset();

    // A video, sent: moved into the upload, not copied.
    sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(recordVideo(*sheet), nullptr);
    ASSERT_NE(sendFromComposePage(1), nullptr) << "the video is sent";
    ASSERT_TRUE(bobReceives([](const proto::Content& content) {
        return std::holds_alternative<proto::ContentContentVideo>(content.content());
    })) << "Bob receives the video";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 10s)) << listed();
}

// What the user throws away is deleted at once, not at the next sweep: a photo whose screen was
// closed while it was made upright, and a recording whose screen was closed as it ended.
TEST_F(CaptureFilesLaunchTest, WhatTheUserThrowsAwayIsDeletedAtOnce) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    const auto picker = active<vexo::MediaPickerPage>();
    ASSERT_NE(picker, nullptr);
    // Each case starts on the picker.
    const struct {
        const char* why;
        std::function<void()> throwAway;
    } cases[] = {
        {"a photo, then Escape while it is made upright",
         [&] {
             const auto page = openCamera(*sheet);
             ASSERT_NE(page, nullptr);
             clickOn(*test::widgetOf<vexo::CameraButton>(window()));
             pressEscape(window());
             ASSERT_TRUE(waitUntil([&] { return page->popped() && !page->model().busy(); }, 20s))
                 << "the screen closed and its photo is done with";
         }},
        {"a recording ended, then the camera left at once",
         [&] {
             const auto page = openCamera(*sheet);
             ASSERT_NE(page, nullptr);
             auto* shutter = test::widgetOf<vexo::CameraButton>(window());
             holdToRecord(*page, *shutter);
             clickOn(*shutter);
             pressEscape(window());
             ASSERT_TRUE(waitUntil([&] { return page->popped() && !page->model().busy(); }, 20s))
                 << "the screen closed and its recording is done with";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() == picker; }, 20s))
            << "on the picker";
        ASSERT_EQ(captureFiles(), QStringList{});
        c.throwAway();
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(captureFiles(), QStringList{}) << listed();
    }
}

// A link home, as the desktop hands the program a link it was opened with, closes the chat and
// every screen above it at once; what was captured for the chat goes with them: on its compose
// page, or still being made upright by the camera.
TEST_F(CaptureFilesLaunchTest, ACaptureWhoseChatClosesFromOutsideIsDeletedAtOnce) {
    const struct {
        const char* why;
        std::function<void(vexo::PickerSheetView&)> capture;
    } cases[] = {
        {"a photo on its compose page",
         [&](vexo::PickerSheetView& sheet) {
             ASSERT_NE(openCamera(sheet), nullptr);
             clickOn(*test::widgetOf<vexo::CameraButton>(window()));
             ASSERT_NE(composePage(), nullptr);
         }},
        {"a photo just taken",
         [&](vexo::PickerSheetView& sheet) {
             ASSERT_NE(openCamera(sheet), nullptr);
             clickOn(*test::widgetOf<vexo::CameraButton>(window()));
         }},
        {"a recording on its compose page",
         [&](vexo::PickerSheetView& sheet) { ASSERT_NE(recordVideo(sheet), nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        launchAliceBesideBob({1200, 800});
        vexo::PickerSheetView* sheet = openPickerWithLiveCell();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(captureFiles(), QStringList{});
        c.capture(*sheet);
        if (HasFatalFailure()) {
            return;
        }
        vexo::MethodChannel navigation(messengers.host(), QStringLiteral("vexo/navigation"),
                                       vexo::JsonMethodCodec::instance());
        test::runTask(
            navigation.invoke(QStringLiteral("pushRoute"), vexo::Value(QStringLiteral("/"))));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !active<vexo::MediaPickerPage>() && !active<vexo::ComposePage>() &&
                       !active<vexo::CameraPage>() && !active<ChatPage>();
            },
            20s))
            << "the chat's screens close";
        EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 20s)) << listed();
    }
}

// The synthetic test camera, counting the frames its streams have given.
class FrameCountingCameras final : public orvane::camera::CameraBackend {
public:
    std::vector<orvane::camera::CameraDevice> devices() override { return _cameras->devices(); }
    std::unique_ptr<orvane::camera::CameraStream>
    openCamera(const QString& id, orvane::camera::CameraError* error) override {
        auto stream = _cameras->openCamera(id, error);
        return stream ? std::make_unique<Counted>(std::move(stream), _frames) : nullptr;
    }
    std::unique_ptr<orvane::camera::MicrophoneStream> openMicrophone() override {
        return _cameras->openMicrophone();
    }
    bool hasMicrophone() override { return _cameras->hasMicrophone(); }

    int frames() const { return _frames->load(); }

private:
    class Counted final : public orvane::camera::CameraStream {
    public:
        Counted(std::unique_ptr<CameraStream> stream, std::shared_ptr<std::atomic<int>> frames)
            : _stream(std::move(stream)), _frames(std::move(frames)) {}
        QSize frameSize() const override { return _stream->frameSize(); }
        void start(Callbacks callbacks) override {
            callbacks.frame = [frames = _frames, given = std::move(callbacks.frame)](QImage frame) {
                given(std::move(frame));
                ++*frames;
            };
            _stream->start(std::move(callbacks));
        }
        void stop() override { _stream->stop(); }
        bool running() const override { return _stream->running(); }

    private:
        std::unique_ptr<CameraStream> _stream;
        std::shared_ptr<std::atomic<int>> _frames;
    };

    std::shared_ptr<orvane::camera::SyntheticCameraBackend> _cameras =
        std::make_shared<orvane::camera::SyntheticCameraBackend>();
    std::shared_ptr<std::atomic<int>> _frames = std::make_shared<std::atomic<int>>(0);
};

// A recording drawn on: the compose page keeps the drawing beside the recording while it is up,
// and both go once the page is discarded, or once the send has exported them into one video.
class DrawnCaptureLaunchTest : public CaptureFilesLaunchTest {
protected:
    std::shared_ptr<orvane::camera::CameraBackend> cameraBackend() override { return cameras; }

    // A recording from the live cell several frames long (a movie of one frame has no picture
    // to draw on), ended by a click: the compose page it opens.
    std::shared_ptr<vexo::ComposePage> recordFrames(vexo::PickerSheetView& sheet) {
        const auto page = openCamera(sheet);
        if (!page) {
            return nullptr;
        }
        auto* shutter = test::widgetOf<vexo::CameraButton>(window());
        holdToRecord(*page, *shutter);
        const int begun = cameras->frames();
        EXPECT_TRUE(waitUntil([&] { return cameras->frames() >= begun + 5; }, 20s))
            << "the camera gives frames to the recording";
        clickOn(*shutter);
        EXPECT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "the recording ends";
        return composePage();
    }

    // The picture of the picker's live cell, when the picker is up and its camera open.
    std::optional<std::int64_t> liveCellTexture() {
        const auto picker = active<vexo::MediaPickerPage>();
        const vexo::CameraSession* session = picker ? picker->model().liveCamera() : nullptr;
        const vexo::XCameraController* controller = session ? session->controller() : nullptr;
        return controller ? controller->textureId() : std::nullopt;
    }

    // The video's poster for the drawing tool and the exporter, served as Orvane serves them.
    void registerMorePlugins(orvane::PluginRegistrar& registrar) override {
        CaptureFilesLaunchTest::registerMorePlugins(registrar);
        files->registerWith(registrar);
        exporter->registerWith(registrar);
    }

    // A line drawn across the middle of the compose page's video with the mouse, then applied.
    void drawALine(vexo::ComposePage& page) {
        QWidget* pageView = _root->findChild<QWidget*>(QStringLiteral("ComposePage"));
        ASSERT_NE(pageView, nullptr);
        vexo::ComposeEntry& entry = page.model().focusedEntry();
        auto bars = test::widgetsOf<vexo::MediaCommandsBar>(*pageView);
        ASSERT_EQ(bars.size(), 1U);
        QWidget& draw = bars.front()->command(vexo::MediaGlyph::draw);
        ASSERT_TRUE(settles(draw));
        clickOn(draw);
        QWidget* drawView = nullptr;
        vexo::DrawEditorSurface* surface = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                drawView = _root->findChild<QWidget*>(QStringLiteral("DrawTool"));
                surface = drawView ? test::widgetOf<vexo::DrawEditorSurface>(*drawView) : nullptr;
                return active<vexo::DrawToolScreen>() && surface && entry.sourceSize() &&
                       entry.isCameraPlaced();
            },
            20s))
            << "the drawing tool shows the video's picture";
        ASSERT_TRUE(settles(*surface)) << "the picture has glided into the tool";
        const QSizeF size = *entry.sourceSize();
        const QTransform camera = entry.camera().value();
        const auto at = [&](double x) {
            return surface->mapFrom(surface->window(),
                                    camera.map(QPointF(size.width() * x, size.height() / 2)));
        };
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at(0.2).toPoint());
        for (int step = 1; step <= 6; ++step) {
            // The brush takes a point at most every 16 ms.
            QTest::qWait(30);
            const QPointF point = at(0.2 + 0.1 * step);
            QMouseEvent move(QEvent::MouseMove, point, surface->mapToGlobal(point), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
        }
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at(0.8).toPoint());
        ASSERT_TRUE(entry.drawing() && entry.drawing()->hasStrokes()) << "the drag drew a line";
        QTest::keyClick(drawView, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return active<vexo::ComposePage>().get() == &page; }, 20s))
            << "Enter applies the drawing";
    }

    std::shared_ptr<FrameCountingCameras> cameras = std::make_shared<FrameCountingCameras>();
    std::shared_ptr<orvane::FilePlugin> files = std::make_shared<orvane::FilePlugin>();
    std::shared_ptr<orvane::VexoVideoExporterPlugin> exporter =
        std::make_shared<orvane::VexoVideoExporterPlugin>(
            orvane::VideoExportEngineFactory([]() -> orvane::VideoExportEngine* {
                orvane::MediaEngine* engine = orvane::mediaEngine();
                return engine ? engine->exporter() : nullptr;
            }));
};

TEST_F(DrawnCaptureLaunchTest, ADrawingOnARecordingGoesWithItWhenDiscardedOrSent) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    // Discarded first: the picker stays for the second.
    const struct {
        const char* name;
        bool send;
    } cases[] = {
        {"the compose page discarded", false},
        {"the drawn video sent", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil([&] { return active<vexo::MediaPickerPage>() != nullptr; }, 20s))
            << "on the picker";
        ASSERT_EQ(captureFiles(), QStringList{});
        auto compose = recordFrames(*sheet);
        ASSERT_NE(compose, nullptr);
        drawALine(*compose);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return captureFiles().size() == 2; }, 10s))
            << "the recording and its drawing: " << listed();
        if (c.send) {
            ASSERT_NE(sendFromComposePage(1), nullptr) << "the video is sent";
            ASSERT_TRUE(bobReceives([](const proto::Content& content) {
                return std::holds_alternative<proto::ContentContentVideo>(content.content());
            })) << "Bob receives the video";
        } else {
            ASSERT_TRUE(escapeComposePage()) << "the keys are the compose page's";
            ASSERT_TRUE(waitUntil([&] { return compose->popped(); }, 10s))
                << "Escape discards the video";
        }
        EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 20s)) << listed();
        // Back on the picker, its live cell may have its camera again; nothing else stays.
        EXPECT_TRUE(waitUntil([&] { return texturesLeft(liveCellTexture()).empty(); }, 20s))
            << "none of the recording's pictures stays: "
            << ::testing::PrintToString(texturesLeft(liveCellTexture()));
    }
}

// A drawn recording whose send is still exporting when the program ends: the recording and the
// drawing stay, and the next start exports the video and sends it to Bob.
class QuitDuringExportLaunchTest : public DrawnCaptureLaunchTest {
protected:
    QuitDuringExportLaunchTest() {
        exporter = std::make_shared<orvane::VexoVideoExporterPlugin>(
            orvane::VideoExportEngineFactory([this] { return &gated; }));
    }

    // Begins the export of `job` on the media engine's exporter.
    static void begin(test::HeldVideoExports::Job& job) {
        orvane::MediaEngine* engine = orvane::mediaEngine();
        ASSERT_TRUE(engine && engine->exporter()) << "the media engine exports";
        job.begin(*engine->exporter());
    }

    test::HeldVideoExports gated;
};

TEST_F(QuitDuringExportLaunchTest, ADrawnRecordingStillExportingAtQuitIsSentByTheNextStart) {
    launchAliceBesideBob({1200, 800});
    vexo::PickerSheetView* sheet = openPickerWithLiveCell();
    ASSERT_NE(sheet, nullptr);
    auto compose = recordFrames(*sheet);
    ASSERT_NE(compose, nullptr);
    drawALine(*compose);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_NE(sendFromComposePage(1), nullptr) << "the video is sent";
    compose.reset();
    ASSERT_TRUE(waitUntil([&] { return !gated.jobs.empty(); }, 30s)) << "its export begins";
    const auto broken = gated.jobs.back();
    ASSERT_EQ(captureFiles().size(), 2) << "the recording and its drawing: " << listed();

    closeApp();
    EXPECT_TRUE(waitUntil([&] { return broken->cancelled; }, 10s))
        << "the end of the program stops the export";
    EXPECT_EQ(captureFiles().size(), 2) << "the send still needs them: " << listed();

    launch().resize(1200, 800);
    ASSERT_TRUE(waitUntil([&] { return gated.jobs.size() == 2; }, 60s))
        << "the restored send exports again";
    EXPECT_EQ(captureFiles().size(), 2) << "the start-up sweep keeps them: " << listed();
    const auto again = gated.jobs.back();
    EXPECT_EQ(again->request.path, broken->request.path);
    EXPECT_EQ(again->request.overlayPath, broken->request.overlayPath);
    begin(*again);
    ASSERT_TRUE(bobReceives([](const proto::Content& content) {
        return std::holds_alternative<proto::ContentContentVideo>(content.content());
    })) << "Bob receives the video";
    EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 20s)) << listed();
}

// Drawings made in the picker's compose page on library picks: the picker keeps them with its
// entries while it is up, and none stays once it has gone, however it went; the library's own
// files are never touched.
class LibraryDrawingsLaunchTest : public DrawnCaptureLaunchTest {
protected:
    static constexpr int kClips = 2;

    // The fixture's photos and two clips, older than the photos.
    void writeLibrary() override {
        DrawnCaptureLaunchTest::writeLibrary();
        ASSERT_TRUE(QDir().mkpath(roots.videos));
        const QDateTime older = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 0; i < kClips; ++i) {
            orvane::test::TestVideo clip;
            clip.size = {320, 240};
            clip.frames = 10;
            const QString path = roots.videos + QStringLiteral("/clip-%1.mp4").arg(i);
            ASSERT_TRUE(orvane::test::writeTestVideo(path, clip));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(older.addSecs(-i), QFileDevice::FileModificationTime));
        }
    }
    std::size_t listedItems() const override { return std::size_t(kPhotos + kClips); }

    QStringList libraryFiles() const {
        QStringList files;
        for (const QString& folder : {roots.pictures, roots.videos}) {
            for (const QString& file : QDir(folder).entryList(QDir::Files)) {
                files << folder + u'/' + file;
            }
        }
        files.sort();
        return files;
    }

    // The index in the listing of each asset of `kind`.
    static std::vector<int> indicesOf(vexo::MediaPickerModel& model, vexo::XAssetKind kind) {
        std::vector<int> found;
        for (std::size_t i = 0; i < model.assets().size(); ++i) {
            if (model.assets()[i].kind == kind) {
                found.push_back(int(i));
            }
        }
        return found;
    }

    // The picker's selection made `wanted` alone, by clicks on the tiles' rings.
    void selectOnly(vexo::PickerSheetView& sheet, vexo::MediaPickerModel& model, int wanted) {
        for (std::size_t i = 0; i < model.assets().size(); ++i) {
            const bool selected = model.selection().indexOf(model.assets()[i].id).has_value();
            if (selected != (int(i) == wanted)) {
                clickAt(sheet, sheet.ringRect(int(i)).center());
            }
        }
        ASSERT_EQ(model.selection().size(), 1);
        ASSERT_TRUE(model.selection().indexOf(model.assets()[std::size_t(wanted)].id));
    }

    // The selection's compose page, a line drawn on its item and applied.
    std::shared_ptr<vexo::ComposePage> drawOnSelection(vexo::PickerSheetView& sheet) {
        clickAt(sheet, sheet.sendRect().center());
        auto compose = composePage();
        if (!compose) {
            return nullptr;
        }
        drawALine(*compose);
        return HasFatalFailure() ? nullptr : compose;
    }
};

TEST_F(LibraryDrawingsLaunchTest, DrawingsOnLibraryPicksGoWhenThePickerEnds) {
    launchAliceBesideBob({1200, 800});
    const QStringList library = libraryFiles();
    ASSERT_EQ(library.size(), kPhotos + kClips);
    const struct {
        const char* name;
        // Drawn on a photo and one clip, then the picker closed; or drawn on both clips, the
        // second of them sent alone.
        bool send;
    } cases[] = {
        {"drawn on, then the picker closed", false},
        {"drawn on two, one sent", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(captureFiles(), QStringList{});
        vexo::PickerSheetView* sheet = openPickerFromChat();
        ASSERT_NE(sheet, nullptr);
        auto picker = active<vexo::MediaPickerPage>();
        ASSERT_NE(picker, nullptr);
        vexo::MediaPickerModel& model = picker->model();
        const std::vector<int> photos = indicesOf(model, vexo::XAssetKind::image);
        const std::vector<int> clips = indicesOf(model, vexo::XAssetKind::video);
        ASSERT_EQ(clips.size(), std::size_t(kClips));
        ASSERT_FALSE(photos.empty());

        const std::vector<int> drawn =
            c.send ? std::vector<int>{clips[0], clips[1]} : std::vector<int>{photos[0], clips[0]};
        for (std::size_t step = 0; step < drawn.size(); ++step) {
            selectOnly(*sheet, model, drawn[step]);
            if (HasFatalFailure()) {
                return;
            }
            auto compose = drawOnSelection(*sheet);
            ASSERT_NE(compose, nullptr);
            const bool last = step + 1 == drawn.size();
            if (c.send && last) {
                ASSERT_NE(sendFromComposePage(1), nullptr) << "the clip is sent";
            } else {
                closeCompose(compose);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
        if (c.send) {
            ASSERT_TRUE(bobReceives([](const proto::Content& content) {
                return std::holds_alternative<proto::ContentContentVideo>(content.content());
            })) << "Bob receives the clip";
        } else {
            // A clip's drawing is kept for when the page opens on it again; a photo's lives in
            // its entry.
            ASSERT_EQ(captureFiles().size(), 1) << "the clip's drawing: " << listed();
            ASSERT_TRUE(settles(*sheet));
            clickAt(*sheet, sheet->closeRect().center());
        }
        ASSERT_TRUE(waitUntil([&] { return picker->popped(); }, 20s)) << "the picker goes";
        picker.reset();
        EXPECT_TRUE(waitUntil([&] { return captureFiles().isEmpty(); }, 20s)) << listed();
        EXPECT_EQ(libraryFiles(), library) << "the library's files stay";
    }
}

// Exports that go on until they are cancelled. Main thread only.
class HeldExports final : public orvane::VideoExportEngine {
public:
    struct Job final : orvane::VideoExportJob {
        orvane::VideoExportListener listener;
        bool cancelled = false;

        void cancel() override {
            if (!cancelled) {
                cancelled = true;
                listener.failed(QStringLiteral("cancelled"), QStringLiteral("export cancelled"));
            }
        }
    };

    std::shared_ptr<orvane::VideoExportJob> start(const orvane::VideoExportRequest&,
                                                  orvane::VideoExportListener listener) override {
        auto job = std::make_shared<Job>();
        job->listener = std::move(listener);
        jobs.push_back(job);
        return job;
    }

    std::vector<std::shared_ptr<Job>> jobs;
};

// The window counts as the active one, whatever the test platform says.
class ActiveWindow final : public orvane::FocusSource {
public:
    bool isActive() const override { return true; }
    void onChange(std::function<void(bool)>) override {}
};

// The program quit, or its user signed out, with each of its busier screens up. The program runs
// as Orvane runs it: App started in the window of the program's own host (orvane::Host), whose
// plug-in hub serves the test camera, the test home's photo library, a silent video player and
// exports that run until cancelled; the quit closes the window, which ends the event loop, and the
// host goes once the loop has returned. By then App has ended, while the loop still ran: its
// account graph is gone, the plug-ins have answered its last calls, nothing its screens made stays
// behind (a sanitizer build also checks that nothing touches what went as the host ends). The
// demo world gives Alice groups with photos, a clip and an envelope beside her chat with Bob.
class QuitLaunchTest : public CaptureFilesLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = CaptureFilesLaunchTest::simOptions();
        options.seedFile =
            QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo-world.json");
        return options;
    }

    void startRoot(AppEnvironment env) override {
        host = std::make_unique<orvane::Host>(hostBackends());
        EXPECT_EQ(host->start([&](const VexoHostContext* context) {
            return startApp(context, std::move(env));
        }),
                  0);
        _root.observe(dynamic_cast<RootHost*>(host->window().centralWidget()));
        host->window().resize(420, 800);
        host->window().show();
    }
    void endRoot() override {
        _root.reset();
        host.reset();
    }

    orvane::XPlugin::Backends hostBackends() {
        orvane::XPlugin::Backends backends;
        backends.secretStore = [] {
            return std::make_unique<orvane::test::MemorySecretBackend>(
                std::make_shared<orvane::test::MemorySecretBackend::State>());
        };
        backends.focus = [] { return std::make_unique<ActiveWindow>(); };
        backends.videoSound = [] { return std::make_unique<test::NoSoundDevice>(); };
        backends.videoExports = [this]() -> orvane::VideoExportEngine* { return &exports; };
        backends.capturePermissions = std::make_shared<test::AllowedCapture>();
        backends.camera = [] { return std::make_shared<orvane::camera::SyntheticCameraBackend>(); };
        backends.cameraFolder = cameraFolder();
        backends.libraryRoots = roots;
        return backends;
    }

    // Quits as the program quits: the window closed, the event loop ends once its last window
    // has gone, and exec returns. The host is still there, as in main until it returns.
    void quit() {
        QTimer::singleShot(0, &host->window(), [this] { host->window().close(); });
        // A quit that never comes fails rather than hangs.
        QTimer neverQuit;
        neverQuit.setSingleShot(true);
        QObject::connect(&neverQuit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        neverQuit.start(60s);
        EXPECT_EQ(QApplication::exec(), 0) << "closing the window ended the event loop";
    }

    // The host's pictures still registered (ids count up from one).
    std::vector<std::int64_t> hostTexturesLeft() const {
        std::vector<std::int64_t> left;
        for (std::int64_t id = 1; id <= 256; ++id) {
            if (host->textures().contains(id)) {
                left.push_back(id);
            }
        }
        return left;
    }

    // Alice's chat of the demo group named `name`, once it shows.
    ChatView* openGroup(const QString& name) {
        std::optional<QString> dialog;
        EXPECT_TRUE(waitUntil(
            [&] { return (dialog = test::demoGroupDialog(app().session().account(), name)); }, 30s))
            << "Alice knows " << name.toStdString();
        return dialog ? openFromList(*dialog) : nullptr;
    }

    // The gallery opened from the first shown tile of `type` in the group named `group`.
    std::shared_ptr<GalleryScreen> openGallery(const QString& group, AssetType type) {
        ChatView* view = openGroup(group);
        ChatMessageRow* row = nullptr;
        EXPECT_TRUE(view && waitUntil(
                                [&] {
                                    row = test::shownAssetRow(*view, type);
                                    return row &&
                                           test::shownAssetTile(*row).gallerySource().has_value();
                                },
                                30s))
            << "a tile shows";
        return row ? test::openGalleryOn(app(), *row) : nullptr;
    }

    // The Tea Room's envelope sheet, with a tap on its seal: a draw on its way.
    void drawInTheTeaRoom() {
        ChatView* view = openGroup(QStringLiteral("Tea Room"));
        ASSERT_NE(view, nullptr);
        ChatEnvelopeRow* row = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (auto* shown : view->findChildren<ChatEnvelopeRow*>()) {
                    if (shown->isVisible() && shown->bubble() && shown->bubble()->envelope()) {
                        row = shown;
                        return true;
                    }
                }
                return false;
            },
            30s))
            << "the envelope's bubble shows";
        clickAt(*row, row->cardRect().center());
        std::shared_ptr<EnvelopeSheetScreen> sheet;
        ASSERT_TRUE(waitUntil(
            [&] { return (sheet = active<EnvelopeSheetScreen>()) && sheet->view(); }, 20s))
            << "the sheet opens";
        clickAt(*sheet->view(), sheet->view()->sealRect().center());
    }

    // A recording from the live cell, muted on the compose page and sent: its export runs.
    void sendARecordingMuted() {
        vexo::PickerSheetView* sheet = openPickerWithLiveCell();
        ASSERT_NE(sheet, nullptr);
        const auto compose = recordVideo(*sheet);
        ASSERT_NE(compose, nullptr);
        vexo::TrimScrubberView* scrubber = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* strip = _root->findChild<QWidget*>(QStringLiteral("ComposeStrip"));
                const auto found = strip ? test::widgetsOf<vexo::TrimScrubberView>(*strip)
                                         : std::vector<vexo::TrimScrubberView*>();
                scrubber = found.empty() ? nullptr : found.front();
                return scrubber && scrubber->isVisible();
            },
            20s))
            << "the trim track shows";
        ASSERT_TRUE(settles(*scrubber));
        clickAt(*scrubber, QRectF(scrubber->muteRect()).center());
        ASSERT_TRUE(compose->model().focusedEntry().video()->videoEdit().muted);
        ASSERT_NE(sendFromComposePage(1), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !exports.jobs.empty(); }, 20s)) << "the export runs";
    }

    HeldExports exports;
    std::unique_ptr<orvane::Host> host;
};

TEST_F(QuitLaunchTest, AQuitWithAnyScreenUpEndsCleanly) {
    using Bring = std::function<void()>;
    const struct {
        const char* name;
        Bring up;
        // A send under way keeps what it sends for the next run.
        bool keepsCaptures;
    } screens[] = {
        {"a chat", [this] { ASSERT_NE(openFromList(direct), nullptr); }, false},
        {"the gallery on a photo",
         [this] {
             // The group's clip has Judy's photo before it.
             const auto gallery = openGallery(QStringLiteral("Project Aurora"), AssetType::video);
             ASSERT_NE(gallery, nullptr);
             GalleryView& view = *gallery->view();
             const int clip = view.centralIndex().value();
             test::key(view, Qt::Key_Left);
             ASSERT_TRUE(waitUntil([&] { return view.centralIndex().value() == clip - 1; }, 10s));
         },
         false},
        {"the gallery playing a video",
         [this] {
             const auto gallery = openGallery(QStringLiteral("Project Aurora"), AssetType::video);
             ASSERT_NE(gallery, nullptr);
             GalleryView& view = *gallery->view();
             const QPointer<GalleryVideoPage> page =
                 view.pager().videoAt(view.centralIndex().value());
             ASSERT_TRUE(page);
             ASSERT_TRUE(
                 waitUntil([&] { return page->video().state() == PlayerState::playing; }, 30s));
         },
         false},
        {"the picker with its live camera cell",
         [this] {
             vexo::PickerSheetView* sheet = openPickerWithLiveCell();
             ASSERT_NE(sheet, nullptr);
             ASSERT_TRUE(waitUntil([&] { return cellPreview(*sheet) != nullptr; }, 20s));
         },
         false},
        {"the camera recording",
         [this] {
             vexo::PickerSheetView* sheet = openPickerWithLiveCell();
             ASSERT_NE(sheet, nullptr);
             const auto page = openCamera(*sheet);
             ASSERT_NE(page, nullptr);
             holdToRecord(*page, *test::widgetOf<vexo::CameraButton>(window()));
         },
         false},
        {"the compose page playing a video",
         [this] {
             vexo::PickerSheetView* sheet = openPickerWithLiveCell();
             ASSERT_NE(sheet, nullptr);
             ASSERT_NE(recordVideo(*sheet), nullptr);
         },
         false},
        {"the envelope sheet with a draw underway", [this] { drawInTheTeaRoom(); }, false},
        {"a recording's export running", [this] { sendARecordingMuted(); }, true},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        launchAliceBesideBob({1200, 800});
        screen.up();
        if (HasFatalFailure()) {
            return;
        }
        std::weak_ptr<AccountSession> graph = app().session().accountPtr();
        const std::size_t exportsBefore = exports.jobs.size();
        quit();
        // As exec returns: App has ended, and the host with its plug-ins is still there.
        EXPECT_TRUE(graph.expired()) << "the account graph has ended";
        EXPECT_EQ(host->appMessenger().unansweredCalls(), 0u)
            << "the plug-ins answered the program's last calls";
        EXPECT_EQ(hostTexturesLeft(), std::vector<std::int64_t>())
            << "none of the cameras' and players' pictures stays";
        for (std::size_t job = 0; job < exportsBefore; ++job) {
            EXPECT_TRUE(exports.jobs[job]->cancelled) << "the export was cancelled";
        }
        if (!screen.keepsCaptures) {
            EXPECT_EQ(captureFiles(), QStringList()) << listed();
        }
        // The rest of main: the host goes, its plug-ins then its channels.
        endRoot();
    }
}

TEST_F(QuitLaunchTest, ASignOutWhileTheConnectionRetriesEndsItsGraphAndItsRetries) {
    launchAliceBesideBob({1200, 800});
    ASSERT_NE(openPickerWithLiveCell(), nullptr);
    std::weak_ptr<AccountSession> graph = app().session().accountPtr();
    const int alice = uidOf("alice");
    sim->dropLinks();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto held = graph.lock();
            return held &&
                   held->connection().state().value().phase == ConnectionPhase::reconnecting;
        },
        20s))
        << "the connection retries";

    test::runTask(app().session().logout());
    EXPECT_TRUE(waitUntil([&] { return graph.expired(); }, 30s)) << "the old graph ends";
    // Past the first retry's time: the old graph's connection does not come back.
    waitUntil([] { return false; }, 2500ms);
    EXPECT_FALSE(sim->isOnline(alice));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
