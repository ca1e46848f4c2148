// The camera as the camera screen runs it: the host's camera plug-in on the test camera, reached
// over the channels by the app's camera session, its preview texture painted into the screen's
// preview at the display's rate.

#include "bench/resident_memory.h"
#include "native/vexo/camera/camera_plugin.h"
#include "native/vexo/camera/synthetic_camera.h"
#include "tests/support/run_task.h"
#include "vexo/src/camera/x_camera_channel.h"
#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/media/camera/camera_session.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using orvane::camera::CameraBackend;
using orvane::camera::CameraError;
using orvane::camera::CameraStream;
using orvane::camera::MovieWriter;
using orvane::camera::SyntheticCameraBackend;
using tovik::test::runTask;

constexpr double kFrameKiB = 1280.0 * 720 * 4 / 1024;

// Steady times of frames, from any thread.
class FrameTimes {
public:
    void add(std::chrono::microseconds at) {
        std::lock_guard guard(_lock);
        _times.push_back(at);
    }
    std::vector<std::chrono::microseconds> all() const {
        std::lock_guard guard(_lock);
        return _times;
    }
    int countBetween(std::chrono::microseconds from, std::chrono::microseconds to) const {
        std::lock_guard guard(_lock);
        return int(std::count_if(_times.begin(), _times.end(),
                                 [&](auto at) { return at >= from && at <= to; }));
    }

private:
    mutable std::mutex _lock;
    std::vector<std::chrono::microseconds> _times;
};

// The test camera, noting when each frame leaves it (just before the fan-out stamps it).
class TimedCameraStream final : public CameraStream {
public:
    TimedCameraStream(std::unique_ptr<CameraStream> inner, std::shared_ptr<FrameTimes> offered)
        : _inner(std::move(inner)), _offered(std::move(offered)) {}

    QSize frameSize() const override { return _inner->frameSize(); }
    void start(Callbacks callbacks) override {
        callbacks.frame = [frame = std::move(callbacks.frame), offered = _offered](QImage image) {
            offered->add(orvane::camera::steadyNow());
            frame(std::move(image));
        };
        _inner->start(std::move(callbacks));
    }
    void stop() override { _inner->stop(); }
    bool running() const override { return _inner->running(); }

private:
    std::unique_ptr<CameraStream> _inner;
    std::shared_ptr<FrameTimes> _offered;
};

class TimedCameraBackend final : public CameraBackend {
public:
    explicit TimedCameraBackend(std::shared_ptr<FrameTimes> offered)
        : _offered(std::move(offered)) {}

    std::vector<orvane::camera::CameraDevice> devices() override { return _inner.devices(); }
    std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) override {
        auto stream = _inner.openCamera(id, error);
        return stream ? std::make_unique<TimedCameraStream>(std::move(stream), _offered) : nullptr;
    }
    std::unique_ptr<orvane::camera::MicrophoneStream> openMicrophone() override {
        return _inner.openMicrophone();
    }
    bool hasMicrophone() override { return _inner.hasMicrophone(); }

private:
    SyntheticCameraBackend _inner;
    std::shared_ptr<FrameTimes> _offered;
};

// The FFmpeg writer, noting the time of each frame it took.
class TimedMovieWriter final : public MovieWriter {
public:
    TimedMovieWriter(std::unique_ptr<MovieWriter> inner, std::shared_ptr<FrameTimes> written)
        : _inner(std::move(inner)), _written(std::move(written)) {}

    bool addVideoTrack(QSize size, int rotationDegrees) override {
        return _inner->addVideoTrack(size, rotationDegrees);
    }
    bool addAudioTrack(int sampleRate, int channels) override {
        return _inner->addAudioTrack(sampleRate, channels);
    }
    bool startWriting() override { return _inner->startWriting(); }
    void startSession(std::chrono::microseconds at) override { _inner->startSession(at); }
    bool appendVideo(const QImage& frame, std::chrono::microseconds at) override {
        const bool taken = _inner->appendVideo(frame, at);
        if (taken) {
            _written->add(at);
        }
        return taken;
    }
    bool appendAudio(const orvane::camera::SoundChunk& sound) override {
        return _inner->appendAudio(sound);
    }
    void finishWriting() override { _inner->finishWriting(); }
    void cancelWriting() override { _inner->cancelWriting(); }
    Status status() const override { return _inner->status(); }
    std::optional<QString> error() const override { return _inner->error(); }

private:
    std::unique_ptr<MovieWriter> _inner;
    std::shared_ptr<FrameTimes> _written;
};

class GrantedCapture final : public orvane::CapturePermissions {
public:
    bool isGranted(orvane::CaptureFacility) const override { return true; }
};

// The plug-in on one side of a messenger pair and the app's camera session on the other.
class CameraOnChannel {
public:
    CameraOnChannel() {
        orvane::PluginRegistrar registrar(messengers.host(), registry);
        plugin->registerWith(registrar);
    }
    ~CameraOnChannel() { runTask(session.close()); }

    std::shared_ptr<FrameTimes> offered = std::make_shared<FrameTimes>();
    std::shared_ptr<FrameTimes> written = std::make_shared<FrameTimes>();
    QTemporaryDir folder;
    vexo::MessengerPair messengers;
    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::shared_ptr<orvane::CameraPlugin> plugin = std::make_shared<orvane::CameraPlugin>(
        orvane::camera::CaptureContext{
            std::make_shared<TimedCameraBackend>(offered),
            [written = written](const QString& path, QString* why) -> std::unique_ptr<MovieWriter> {
                auto writer = orvane::camera::openFfmpegMovieWriter(path, why);
                return writer ? std::make_unique<TimedMovieWriter>(std::move(writer), written)
                              : nullptr;
            },
            QDir(folder.path()).filePath(QStringLiteral("vexo_camera")), orvane::camera::steadyNow},
        std::make_shared<GrantedCapture>());
    vexo::MethodChannelXCameraBackend backend{&messengers.app()};
    vexo::CameraSession session{&backend};
};

// The screen's preview of `camera`, 540 × 720 as on a wide window, repainted at 60 Hz while the
// event loop runs.
class PaintedPreview {
public:
    PaintedPreview(vexo::XCameraController& camera, vexo::TextureRegistry& registry)
        : _preview(camera, nullptr, &registry) {
        _preview.resize(_shown.size());
        QObject::connect(&_repaint, &QTimer::timeout, [this] {
            _preview.render(&_shown, QPoint(), QRegion(), QWidget::DrawChildren);
        });
        _repaint.start(16);
    }
    bool showsFrame() const { return !_preview.lastFrame().isNull(); }

private:
    vexo::XCameraPreview _preview;
    QImage _shown{540, 720, QImage::Format_RGB32};
    QTimer _repaint;
};

// Runs the event loop for `span` without spinning, running `at` once after `after`.
void runEventLoop(std::chrono::milliseconds span, std::chrono::milliseconds after = 0ms,
                  const std::function<void()>& at = {}) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    if (at) {
        QTimer::singleShot(after, &loop, at);
    }
    loop.exec();
}

// A minute of live preview: from ten seconds on (caches warm) the resident size grows by no more
// than a few frames; `growth_frames` counts the growth in 1280 × 720 frames.
void BM_CameraPreviewMemoryOverAMinute(benchmark::State& state) {
    for (auto _ : state) {
        CameraOnChannel camera;
        vexo::XCameraController* controller = runTask(camera.session.initialize());
        if (!controller) {
            state.SkipWithError("the test camera did not open");
            return;
        }
        PaintedPreview preview(*controller, *camera.registry);
        long settled = 0;
        runEventLoop(60s, 10s, [&] { settled = tovik::bench::residentKiB(); });
        const long growth = tovik::bench::residentKiB() - settled;
        state.counters["growth_KiB"] = double(growth);
        state.counters["growth_frames"] = double(growth) / kFrameKiB;
        state.counters["frames"] = double(camera.offered->all().size());
        if (!preview.showsFrame()) {
            state.SkipWithError("the preview showed no frame");
        }
    }
}
BENCHMARK(BM_CameraPreviewMemoryOverAMinute)->Iterations(1)->Unit(benchmark::kSecond);

// Ten seconds of 720p30 recording with sound while the preview is painted, in real time: every
// frame the camera offered between the movie's first frame and the stop is in the movie.
// Run under `taskset -c 2,3` for the two-core figure; `dropped` should be 0.
void BM_CameraRecordingTenSecondsLive(benchmark::State& state) {
    for (auto _ : state) {
        CameraOnChannel camera;
        runTask(camera.session.initialize());
        vexo::XCameraController* controller = runTask(camera.session.ensureAudio());
        if (!controller) {
            state.SkipWithError("the test camera did not open with its microphone");
            return;
        }
        PaintedPreview preview(*controller, *camera.registry);
        runEventLoop(1s);
        runTask(controller->startVideoRecording());
        runEventLoop(10s);
        const auto stopAsked = orvane::camera::steadyNow();
        const vexo::XFile movie = runTask(controller->stopVideoRecording());
        const auto written = camera.written->all();
        if (movie.path.isEmpty() || written.empty()) {
            state.SkipWithError("no movie");
            return;
        }
        // A frame leaves the camera a moment before the fan-out stamps it.
        const int offered = camera.offered->countBetween(written.front() - 2ms,
                                                         std::max(written.back(), stopAsked));
        state.counters["offered"] = offered;
        state.counters["written"] = double(written.size());
        state.counters["dropped"] = std::max(0, offered - int(written.size()));
        state.counters["movie_s"] =
            double((written.back() - written.front()).count()) / 1e6 + 1.0 / 30;
    }
}
BENCHMARK(BM_CameraRecordingTenSecondsLive)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace TOVIK_UNITY_ID
} // namespace
