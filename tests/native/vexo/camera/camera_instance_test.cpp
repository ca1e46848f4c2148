#include "native/vexo/camera/camera_instance.h"
#include "native/vexo/camera/synthetic_camera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <optional>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using camera::CameraBackend;
using camera::CameraError;
using camera::CameraInstance;
using camera::SyntheticCameraBackend;

// The test tone, counting how many of its sources capture at once. Like a sound server, a start
// while capturing adds a second source; only a stop ends them all.
class CountingMicrophone final : public camera::MicrophoneStream {
public:
    CountingMicrophone(std::unique_ptr<camera::MicrophoneStream> tone, std::atomic<int>& open)
        : _tone(std::move(tone)), _open(open) {}
    ~CountingMicrophone() override { stop(); }

    int sampleRate() const override { return _tone->sampleRate(); }
    int channels() const override { return _tone->channels(); }
    void start(std::function<void(QByteArray)> sound) override {
        ++_mine;
        ++_open;
        _tone->start(std::move(sound));
    }
    void stop() override {
        _open -= std::exchange(_mine, 0);
        _tone->stop();
    }

private:
    std::unique_ptr<camera::MicrophoneStream> _tone;
    std::atomic<int>& _open;
    int _mine = 0;
};

class CountingBackend final : public CameraBackend {
public:
    std::vector<camera::CameraDevice> devices() override { return _cameras.devices(); }
    std::unique_ptr<camera::CameraStream> openCamera(const QString& id,
                                                     CameraError* error) override {
        return _cameras.openCamera(id, error);
    }
    std::unique_ptr<camera::MicrophoneStream> openMicrophone() override {
        return std::make_unique<CountingMicrophone>(_cameras.openMicrophone(), open);
    }
    bool hasMicrophone() override { return true; }

    std::atomic<int> open{0};

private:
    SyntheticCameraBackend _cameras;
};

// One instance on the test camera with a counting microphone, driven step by step on its session
// queue as the plug-in drives it.
class CameraInstanceMicrophone : public ::testing::Test {
protected:
    void TearDown() override {
        run([](CameraInstance& camera) { camera.dispose(); });
        settle();
    }

    // Runs `step` on the instance's session queue and waits for it.
    void run(const std::function<void(CameraInstance&)>& step) {
        std::promise<void> ran;
        instance->runOnSessionQueue([&] {
            step(*instance);
            ran.set_value();
        });
        ran.get_future().wait();
    }
    std::optional<CameraError>
    onQueue(const std::function<std::optional<CameraError>(CameraInstance&)>& step) {
        std::optional<CameraError> failed;
        run([&](CameraInstance& camera) { failed = step(camera); });
        return failed;
    }

    // Lets the camera run a little, so that frames and sound reach the recorder.
    static void settle(int ms = 300) {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    camera::RecordingOutcome stopRecording() {
        std::optional<camera::RecordingOutcome> outcome;
        run([&](CameraInstance& camera) {
            camera.stopRecorder([&](camera::RecordingOutcome done) { outcome = std::move(done); });
        });
        const QDeadlineTimer deadline(20000);
        while (!outcome && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return outcome.value_or(CameraError{-1, QStringLiteral("no answer")});
    }

    QTemporaryDir folder;
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::shared_ptr<CameraInstance> instance = std::make_shared<CameraInstance>(
        7,
        camera::CaptureContext{backend, camera::openFfmpegMovieWriter,
                               QDir(folder.path()).filePath(QStringLiteral("vexo_camera")),
                               camera::steadyNow},
        vexo::FrameMailbox::create(registry));
};

TEST_F(CameraInstanceMicrophone, IsOpenOnlyWhileARecordingRunsAcrossACameraSwitch) {
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.prepare(SyntheticCameraBackend::kFrontId, true);
              }),
              std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) { return camera.startRunning(); }), std::nullopt);
    settle();
    EXPECT_EQ(backend->open, 0) << "the preview holds no microphone";

    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    EXPECT_EQ(backend->open, 1);
    settle();
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.openDevice(SyntheticCameraBackend::kBackId, true);
              }),
              std::nullopt);
    EXPECT_EQ(backend->open, 1) << "a camera switch while recording opens no second source";
    settle();
    const camera::RecordingOutcome first = stopRecording();
    ASSERT_TRUE(std::holds_alternative<QString>(first))
        << std::get<CameraError>(first).description.toStdString();
    EXPECT_EQ(backend->open, 0) << "the microphone closes with the recording";

    // Switching back while only the preview runs leaves it closed; the next recording opens it
    // again, and the teardown closes it.
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.openDevice(SyntheticCameraBackend::kFrontId, true);
              }),
              std::nullopt);
    EXPECT_EQ(backend->open, 0);
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    EXPECT_EQ(backend->open, 1);
    run([](CameraInstance& camera) { camera.dispose(); });
    EXPECT_EQ(backend->open, 0);
}

TEST_F(CameraInstanceMicrophone, ACameraWithoutSoundNeverOpensIt) {
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.prepare(SyntheticCameraBackend::kFrontId, false);
              }),
              std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) { return camera.startRunning(); }), std::nullopt);
    ASSERT_EQ(onQueue([](CameraInstance& camera) {
                  return camera.startRecorder(camera::DeviceOrientation::PortraitUp);
              }),
              std::nullopt);
    settle();
    EXPECT_EQ(backend->open, 0);
    EXPECT_TRUE(std::holds_alternative<QString>(stopRecording()));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
