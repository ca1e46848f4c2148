/*
 * Checks when a camera instance holds the microphone and on which thread the instance ends. The
 * microphone tests run each step on the instance's session queue and wait for it, then run the
 * main thread's event loop until a movie starts, an outcome arrives or the number of open
 * microphones is right. That number comes from a backend that wraps every microphone it hands out.
 * The lifetime test uses a camera whose thread keeps reporting errors, drops its own reference
 * while that thread holds another, and looks at where the stream was stopped.
 */
#include "native/vexo/camera/camera_instance.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "tests/native/vexo/camera/capture_doubles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using camera::CameraBackend;
using camera::CameraError;
using camera::CameraInstance;
using camera::SyntheticCameraBackend;

// Cameras come unchanged from the synthetic backend; only microphones are wrapped, each with the
// counter `open`.
class CountingBackend final : public CameraBackend {
public:
    std::vector<camera::CameraDevice> devices() override { return _cameras.devices(); }
    std::unique_ptr<camera::CameraStream> openCamera(const QString& id,
                                                     CameraError* error) override {
        return _cameras.openCamera(id, error);
    }
    std::unique_ptr<camera::MicrophoneStream> openMicrophone() override {
        return std::make_unique<test::CountingMicrophone>(_cameras.openMicrophone(), open);
    }
    bool hasMicrophone() override { return true; }

    // Atomic, because the tests read it on the main thread while steps run on the session queue.
    std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);

private:
    SyntheticCameraBackend _cameras;
};

// One instance on the test camera with a counting microphone, driven step by step on its session
// queue as the plug-in drives it.
class CameraInstanceMicrophone : public ::testing::Test {
protected:
    void SetUp() override {
        instance->setEventHandler([this](const vexo::ValueMap& event) {
            // An event without a message counts as an empty text and is passed over. movieWrites()
            // relies on this count.
            if (vexo::stringArg(event, QStringLiteral("message"))
                    .value_or(QString())
                    .startsWith(QLatin1String("startSession"))) {
                ++sessionsStarted;
            }
        });
    }
    void TearDown() override {
        // A test may have disposed of the instance already, so dispose() has to bear a second
        // call. Settling afterwards gives events that are still queued time to run while the
        // fixture, which the handler uses, exists.
        run([](CameraInstance& camera) { camera.dispose(); });
        settle();
    }

    // Runs `step` on the instance's session queue and waits for it.
    void run(const std::function<void(CameraInstance&)>& step) {
        // The references stay valid because this function does not return before the step has run.
        // No events are processed during the wait, so a step must not itself wait for the main
        // thread.
        std::promise<void> ran;
        instance->runOnSessionQueue([&] {
            step(*instance);
            ran.set_value();
        });
        ran.get_future().wait();
    }
    // No value means success, which is why the tests compare the result with std::nullopt.
    std::optional<CameraError>
    onQueue(const std::function<std::optional<CameraError>(CameraInstance&)>& step) {
        std::optional<CameraError> failed;
        run([&](CameraInstance& camera) { failed = step(camera); });
        return failed;
    }

    // Lets the camera run a little, so that frames and sound reach the recorder.
    static void settle(int ms = 300) {
        // Runs for the whole time and does not end early, handling events in slices of at most 10
        // ms.
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    camera::RecordingOutcome stopRecording() {
        std::optional<camera::RecordingOutcome> outcome;
        // The answer may come after the step has ended, so the loop below keeps handling events
        // until it is there. After 20 seconds the result is an error with code -1, so a recorder
        // that stays silent fails the test and does not hang it.
        run([&](CameraInstance& camera) {
            camera.stopRecorder([&](camera::RecordingOutcome done) { outcome = std::move(done); });
        });
        const QDeadlineTimer deadline(20000);
        while (!outcome && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return outcome.value_or(CameraError{-1, QStringLiteral("no answer")});
    }

    // Waits until one more movie has begun to take frames: on a loaded machine the first frames
    // can take longer than any fixed pause to reach the recorder.
    bool movieWrites() {
        // Each call waits for one movie more than the call before: the first needs a count above
        // 0, the second above 1. A movie that began before the call counts as well. If a test
        // skips the call for a movie that has begun, the next call returns at once without waiting
        // for the new one.
        const int before = sessionsWaitedFor++;
        const QDeadlineTimer deadline(20000);
        while (sessionsStarted == before && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return sessionsStarted > before;
    }

    // Waits until as many microphone sources capture as `open`.
    bool microphonesOpen(int open) {
        const QDeadlineTimer deadline(20000);
        while (*backend->open != open && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // Read again after the loop, so the result is right whether the number was reached or the
        // time ran out.
        return *backend->open == open;
    }

    int sessionsStarted = 0;
    int sessionsWaitedFor = 0;
    QTemporaryDir folder;
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    // Movies go through the FFmpeg writer unless a test makes them fail.
    std::shared_ptr<std::atomic<bool>> refuseMovies = std::make_shared<std::atomic<bool>>(false);
    // Declared last because its initialiser uses the folder, the backend, the registry and the
    // flag above, and members are built in the order of their declaration.
    std::shared_ptr<CameraInstance> instance = CameraInstance::make(
        7,
        camera::CaptureContext{
            backend,
            [refuse = refuseMovies](const QString& path,
                                    QString* error) -> std::unique_ptr<camera::MovieWriter> {
                // The flag is read for each movie, so a test can change it between two recordings.
                // The refusing case still hands out a writer and leaves `error` alone, so the
                // failure does not come from opening the movie.
                if (*refuse) {
                    return std::make_unique<test::RefusingMovieWriter>();
                }
                return camera::openFfmpegMovieWriter(path, error);
            },
            QDir(folder.path()).filePath(QStringLiteral("vexo_camera")), camera::steadyNow},
        vexo::FrameMailbox::create(registry));
};

TEST_F(CameraInstanceMicrophone, IsOpenOnlyWhileARecordingRunsAcrossACameraSwitch) {
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.prepare(SyntheticCameraBackend::kFrontId, true);
              }),
              std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) { return camera.startRunning(); }), std::nullopt);
    // Gives the preview time to run, so that a microphone opened a little late would be counted
    // too.
    settle();
    EXPECT_EQ(*backend->open, 0) << "the preview holds no microphone";

    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    EXPECT_EQ(*backend->open, 1);
    // The switch has to happen in a movie that is already taking frames.
    ASSERT_TRUE(movieWrites());
    // The new camera is also opened with sound, yet the count must stay at 1: the recording keeps
    // the source it has.
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.openDevice(SyntheticCameraBackend::kBackId, true);
              }),
              std::nullopt);
    EXPECT_EQ(*backend->open, 1) << "a camera switch while recording opens no second source";
    settle();
    const camera::RecordingOutcome first = stopRecording();
    // The outcome is the path of the movie or an error. The text after it is built only when the
    // check fails, and then the variant does hold the error.
    ASSERT_TRUE(std::holds_alternative<QString>(first))
        << std::get<CameraError>(first).description.toStdString();
    EXPECT_EQ(*backend->open, 0) << "the microphone closes with the recording";

    // Switching back while only the preview runs leaves it closed; the next recording opens it
    // again, and the teardown closes it.
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.openDevice(SyntheticCameraBackend::kFrontId, true);
              }),
              std::nullopt);
    EXPECT_EQ(*backend->open, 0);
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    EXPECT_EQ(*backend->open, 1);
    // The recording is still running here: disposing must close the microphone without a
    // stopRecorder() before it.
    run([](CameraInstance& camera) { camera.dispose(); });
    EXPECT_EQ(*backend->open, 0);
}

TEST_F(CameraInstanceMicrophone, ACameraWithoutSoundNeverOpensIt) {
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  // The last argument asks for sound; with false the recording must work without a
                  // microphone.
                  return camera.prepare(SyntheticCameraBackend::kFrontId, false);
              }),
              std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) { return camera.startRunning(); }), std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    // Waiting for frames first makes the zero below mean something: the recording is really under
    // way when the count is read.
    ASSERT_TRUE(movieWrites());
    EXPECT_EQ(*backend->open, 0);
    EXPECT_TRUE(std::holds_alternative<QString>(stopRecording()));
}

TEST_F(CameraInstanceMicrophone, ClosesWhenTheRecordingFailsOnItsOwn) {
    *refuseMovies = true;
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.prepare(SyntheticCameraBackend::kFrontId, true);
              }),
              std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) { return camera.startRunning(); }), std::nullopt);
    // Starting succeeds even though the writer will refuse: the failure shows only later, so the
    // check below polls the count and does not read it once.
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    EXPECT_TRUE(microphonesOpen(0)) << "the failed movie takes no more sound";

    // Asked for afterwards, the movie answers its failure, and a new one opens the microphone.
    const camera::RecordingOutcome failed = stopRecording();
    ASSERT_TRUE(std::holds_alternative<CameraError>(failed));
    // This also tells the recorder's own failure from the -1 that stopRecording() gives when no
    // answer comes.
    EXPECT_EQ(std::get<CameraError>(failed).code, -30);
    *refuseMovies = false;
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    // The failed movie leaves nothing behind that keeps the next recording from opening the
    // microphone.
    EXPECT_EQ(*backend->open, 1);
    ASSERT_TRUE(movieWrites());
    const camera::RecordingOutcome made = stopRecording();
    EXPECT_TRUE(std::holds_alternative<QString>(made))
        << (std::holds_alternative<CameraError>(made)
                ? std::get<CameraError>(made).description.toStdString()
                : std::string());
    EXPECT_EQ(*backend->open, 0);
}

// Waits until `end` says the stream stopped, letting the main thread's queue run.
bool streamStops(test::StreamEnd& end) {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        {
            // The lock is held only for the look and is free again before events run, so whoever
            // stops the stream can take it to set the flag.
            std::lock_guard guard(end.lock);
            if (end.stopped) {
                return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

// The camera's thread holds the instance for a moment whenever it reports an error. The main
// thread lets go of the instance exactly while it does, so that the camera's thread lets go
// last: the instance must still end on the main thread, which stops and joins the camera's.
TEST(CameraInstanceLifetime, EndsOnTheMainThreadWhenTheCameraThreadLetsGoLast) {
    QTemporaryDir folder;
    auto registry = std::make_shared<vexo::TextureRegistry>();
    // Whether the camera's thread still holds the instance at the reset is a matter of timing, so
    // ten fresh instances give that case more chances.
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        // Shared with the camera, so the test can read how the stream ended after the instance is
        // gone.
        auto end = std::make_shared<test::StreamEnd>();
        auto instance = CameraInstance::make(
            attempt + 1,
            camera::CaptureContext{
                std::make_shared<test::RestlessCamera>(end), camera::openFfmpegMovieWriter,
                QDir(folder.path()).filePath(QStringLiteral("vexo_camera")), camera::steadyNow},
            vexo::FrameMailbox::create(registry));
        std::promise<std::optional<CameraError>> started;
        // The instance is captured by reference on purpose: a copy in the queued step would raise
        // use_count() and could be mistaken for the camera's thread below. Waiting on the future
        // keeps the reference valid.
        instance->runOnSessionQueue([&] {
            auto failed = instance->prepare(test::RestlessCamera::kId, false);
            // The camera is started only if preparing it succeeded; otherwise the first error is
            // passed on.
            started.set_value(failed ? failed : instance->startRunning());
        });
        ASSERT_EQ(started.get_future().get(), std::nullopt);

        end->reporting = true;
        const QDeadlineTimer deadline(5000);
        // One reference is the test's own, so a count of 2 means that the camera's thread holds
        // the instance. It does so only for a moment, and a pause in this loop could miss it.
        while (instance.use_count() < 2 && !deadline.hasExpired()) {
        }
        ASSERT_GE(instance.use_count(), 2) << "the camera's thread never held the instance";
        // If the camera's thread still holds its reference now, that one becomes the last.
        instance.reset();

        // The main thread must handle events here, because the end of the instance may be waiting
        // in its queue.
        ASSERT_TRUE(streamStops(*end));
        std::lock_guard guard(end->lock);
        EXPECT_FALSE(end->stoppedOnItsThread);
        // The test itself runs on the main thread, so its id is the one expected.
        EXPECT_EQ(end->stoppedOn, std::this_thread::get_id());
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
