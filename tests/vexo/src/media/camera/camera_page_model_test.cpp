/*
 * Drives the camera screen's model through opening, photos, videos, flash and closing, with a
 * scripted camera in place of a device. The fixture gives each model two callbacks: one stands in
 * for the step that makes a photo upright and can be held open, the other collects the finished
 * media. Tests act through the model and then compare its state, the collected media and the
 * camera's recorded calls. Steps that must overlap are started detached and let go through a
 * promise; the others run to their end one after another. Models are closed before their session.
 */
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_page_model.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using test::ScriptedCamera;
using tovik::test::runTask;

// Holds the camera, the session and the model in that order, so that each is destroyed before what
// it refers to. The callbacks capture the fixture, which therefore has to outlive the model.
class CameraPageModelTest : public ::testing::Test {
protected:
    CameraPageModel& page(CameraFilter filter = CameraFilter::any, bool flash = true) {
        CameraPageModel::Setup setup;
        setup.filter = filter;
        setup.flashAvailable = flash;
        setup.texts = {"Failed to access camera", "No camera found", "Camera error"};
        // Stands in for making a photo upright: it notes the record, waits if a test set a hold,
        // and returns the configured path. The record is noted before the wait, so a test can tell
        // that this step was reached.
        setup.normalize = [this](CaptureRecord record) -> QCoro::Task<QString> {
            normalized.push_back(record);
            if (holdNormalizing) {
                // A copy of the promise, so the wait does not depend on the fixture's optional
                // staying as it is.
                const Promise<void> held = *holdNormalizing;
                co_await held.result();
            }
            co_return QString(uprightPath); // a copy: co_return moves from a member
        };
        setup.finish = [this](XMediaPtr media) { results.push_back(std::move(media)); };
        setup.backend = &camera;
        model = std::make_unique<CameraPageModel>(session, std::move(setup));
        runTask(model->start());
        return *model;
    }

    // Some tests close the model themselves, so close() runs twice there and must allow it.
    void TearDown() override {
        if (model) {
            runTask(model->close());
        }
        runTask(session.close());
    }

    // Counts exact matches of the whole call text: "stop 2" does not count "stop 1".
    int count(const QString& call) const {
        return int(std::count(camera.calls.begin(), camera.calls.end(), call));
    }

    ScriptedCamera camera;
    CameraSession session{&camera};
    std::unique_ptr<CameraPageModel> model;
    std::vector<CaptureRecord> normalized;
    std::vector<XMediaPtr> results;
    // Set before taking a photo to keep it in the upright step until the test completes the
    // promise.
    std::optional<Promise<void>> holdNormalizing;
    QString uprightPath = QStringLiteral("/tmp/upright.webp");
};

// The three results differ by cause: an empty camera list, a camera that refuses to open, and
// success, which leaves no message at all.
TEST_F(CameraPageModelTest, OpeningFailuresChooseTheirMessage) {
    struct Case {
        const char* name;
        std::vector<XCameraDescription> cameras;
        bool failOpen;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"no camera", {}, false, "No camera found"},
        {"a camera that does not open",
         {{QStringLiteral("front"), XCameraLens::front, 0}},
         true,
         "Failed to access camera"},
        {"a camera that opens",
         {{QStringLiteral("front"), XCameraLens::front, 0}},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session of its own for each case, so a camera opened by one case cannot serve the
        // next.
        CameraSession own(&camera);
        camera.cameras = c.cameras;
        CameraPageModel::Setup setup;
        setup.texts = {"Failed to access camera", "No camera found", "Camera error"};
        setup.backend = &camera;
        CameraPageModel failing(own, std::move(setup));
        // Applies to this start() alone; it is cleared right after, so the following case opens
        // normally.
        camera.failCreate = c.failOpen;
        runTask(failing.start());
        camera.failCreate = false;
        EXPECT_EQ(failing.errorMessage(), c.message);
        runTask(failing.close());
        runTask(own.close());
    }
}

// Microphone access is denied on purpose: micGranted() stays true and no hint shows, which proves
// that this filter does not ask for it. takeVideo() is then called directly and must still record
// nothing.
TEST_F(CameraPageModelTest, ImageOnlyHasNoSwitchNoLongPressAndNoMicrophone) {
    camera.microphoneGranted = false;
    auto& model = page(CameraFilter::imageOnly);
    EXPECT_FALSE(model.showsModeSwitch());
    EXPECT_FALSE(model.recordsOnLongPress());
    EXPECT_FALSE(model.showsMicHint());
    EXPECT_TRUE(model.micGranted()); // never read
    runTask(model.takeVideo());
    EXPECT_EQ(count("record"), 0);
}

// With this filter the photo action works as a toggle: the first tap starts the recording, the
// second ends it and hands over the video.
TEST_F(CameraPageModelTest, VideoOnlyStartsInVideoModeAndATapRecords) {
    camera.microphoneGranted = false;
    auto& model = page(CameraFilter::videoOnly);
    EXPECT_FALSE(model.photoMode());
    EXPECT_FALSE(model.showsFlash());
    EXPECT_TRUE(model.showsMicHint());
    EXPECT_EQ(model.buttonState(), CameraButtonState::video);
    runTask(model.takePhoto());
    EXPECT_TRUE(model.recording());
    EXPECT_EQ(model.buttonState(), CameraButtonState::recording);
    runTask(model.takePhoto());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const VideoMedia*>(results[0].get()));
    EXPECT_EQ(results[0]->file(), QStringLiteral("/tmp/v.mp4"));
    EXPECT_TRUE(results[0]->isTemporaryCopy()) << "a recording is the program's own copy";
    EXPECT_FALSE(model.photoMode());
}

TEST_F(CameraPageModelTest, APhotoIsNormalisedAndATapMeanwhileDoesNothing) {
    auto& model = page();
    holdNormalizing = Promise<void>();
    // Detached because the photo stays held in the upright step; waiting for it here would never
    // end.
    detach(model.takePhoto());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.busy());
    // This second tap returns while the first is still busy, so the camera has been asked for one
    // photo.
    runTask(model.takePhoto());
    EXPECT_EQ(count("photo"), 1);
    holdNormalizing->complete();
    // An empty task and another pass of the event loop give the released photo its turn to be
    // delivered.
    tovik::test::runTask([]() -> QCoro::Task<void> { co_return; }());
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(dynamic_cast<const ImageMedia*>(results[0].get()));
    EXPECT_EQ(results[0]->file(), QStringLiteral("/tmp/upright.webp"));
    EXPECT_TRUE(results[0]->isTemporaryCopy()) << "a photo is the program's own copy";
    ASSERT_EQ(normalized.size(), 1u);
    EXPECT_TRUE(normalized[0].isFrontCamera);
}

// Closes the screen between the capture and the end of the upright step. The photo then has no
// taker, so its file must be deleted and nothing handed over.
TEST_F(CameraPageModelTest, APhotoMadeUprightAfterTheScreenClosedIsDeleted) {
    QTemporaryDir folder;
    const QString capture = folder.filePath(QStringLiteral("capture.webp"));
    uprightPath = capture;
    // A real file is needed here, since the test watches it disappear from disk.
    QFile upright(capture);
    ASSERT_TRUE(upright.open(QIODevice::WriteOnly));
    upright.close();
    auto& model = page();
    holdNormalizing = Promise<void>();
    detach(model.takePhoto());
    // Closing earlier could stop the photo before the upright step and miss the case under test.
    ASSERT_TRUE(tovik::test::waitUntil([&] { return !normalized.empty(); }));
    runTask(model.close());
    holdNormalizing->complete();
    EXPECT_TRUE(tovik::test::waitUntil([&] { return !QFile::exists(capture); }))
        << "nobody takes the photo now";
    EXPECT_TRUE(results.empty());
}

// The flash is switched on once and stays on. The front camera is still told "flash off", and
// after the flip the back camera gets "flash always".
TEST_F(CameraPageModelTest, TheFlashFiresOnlyForACameraFacingAway) {
    auto& model = page();
    model.toggleFlash();
    runTask(model.takePhoto());
    EXPECT_EQ(count("flash off"), 1); // the front camera
    runTask(model.flipCamera());
    runTask(model.takePhoto());
    EXPECT_EQ(count("flash always"), 1);
}

// Starting a video from photo mode also changes the mode, and the mode cannot be switched back
// while recording.
TEST_F(CameraPageModelTest, ALongPressInPhotoModeRecordsAndSwitchesToVideo) {
    auto& model = page();
    EXPECT_TRUE(model.recordsOnLongPress());
    runTask(model.takeVideo());
    EXPECT_FALSE(model.photoMode());
    EXPECT_TRUE(model.recording());
    // Reopened with its microphone first.
    EXPECT_EQ(count("create front audio"), 1);
    EXPECT_FALSE(model.recordsOnLongPress());
    model.setPhoto(true); // not while recording
    EXPECT_FALSE(model.photoMode());
}

TEST_F(CameraPageModelTest, ClosingWhileRecordingStopsTheRecording) {
    auto& model = page();
    runTask(model.takeVideo());
    runTask(model.close());
    // The number is 2 because starting the video reopened the camera with sound, as a second
    // camera.
    EXPECT_EQ(count("stop 2"), 1);
    EXPECT_TRUE(results.empty());
}

// The exception's own text wins when there is one; without it the general text is shown. The
// failure also ends the busy state, or the second attempt would do nothing.
TEST_F(CameraPageModelTest, AFailedActionShowsThePluginsTextOrTheGeneralOne) {
    auto& model = page();
    camera.pictureFailure = XCameraException(QStringLiteral("take_picture_failed"),
                                             QStringLiteral("Photo connection unavailable"));
    runTask(model.takePhoto());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Photo connection unavailable"));
    EXPECT_FALSE(model.busy());
    camera.pictureFailure = XCameraException(QStringLiteral("take_picture_failed"));
    runTask(model.takePhoto());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Camera error"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
