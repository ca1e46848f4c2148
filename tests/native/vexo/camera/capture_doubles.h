#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

// A microphone counting how many of its sources capture at once, in a counter its owner shares.
// Like a sound server, a start while capturing adds a second source; only a stop ends them all.
class CountingMicrophone final : public camera::MicrophoneStream {
public:
    CountingMicrophone(std::unique_ptr<camera::MicrophoneStream> tone,
                       std::shared_ptr<std::atomic<int>> open)
        : _tone(std::move(tone)), _open(std::move(open)) {}
    ~CountingMicrophone() override { stop(); }

    int sampleRate() const override { return _tone->sampleRate(); }
    int channels() const override { return _tone->channels(); }
    void start(std::function<void(QByteArray)> sound) override {
        ++_mine;
        ++*_open;
        _tone->start(std::move(sound));
    }
    void stop() override {
        *_open -= std::exchange(_mine, 0);
        _tone->stop();
    }

private:
    std::unique_ptr<camera::MicrophoneStream> _tone;
    std::shared_ptr<std::atomic<int>> _open;
    int _mine = 0;
};

// A movie writer that refuses the video track: the movie fails at its first frame, on its own,
// with no stop asked.
class RefusingMovieWriter final : public camera::MovieWriter {
public:
    bool addVideoTrack(QSize, int) override { return false; }
    bool addAudioTrack(int, int) override { return true; }
    bool startWriting() override { return false; }
    void startSession(std::chrono::microseconds) override {}
    bool appendVideo(const QImage&, std::chrono::microseconds) override { return false; }
    bool appendAudio(const camera::SoundChunk&) override { return false; }
    void finishWriting() override {}
    void cancelWriting() override { _status = Status::Cancelled; }
    Status status() const override { return _status; }
    std::optional<QString> error() const override { return std::nullopt; }

private:
    Status _status = Status::Unknown;
};

// Drives a `RestlessCamera`'s errors and tells what became of its stream, past the stream's own
// end.
struct StreamEnd {
    // While set, the camera's thread reports errors without pause.
    std::atomic<bool> reporting{false};
    std::mutex lock;
    bool stopped = false;
    std::thread::id stoppedOn;
    // Stopped from its own thread, which cannot be joined there.
    bool stoppedOnItsThread = false;
};

// A camera whose thread, once told to, reports runtime errors without pause, so that whenever the
// main thread lets go of the instance, the camera's thread almost surely holds it to send an
// error. A stop
// from the camera's own thread is recorded rather than joined (which would end the test process).
class RestlessCamera final : public camera::CameraBackend {
public:
    static inline const QString kId = QStringLiteral("restless");

    explicit RestlessCamera(std::shared_ptr<StreamEnd> end) : _end(std::move(end)) {}

    std::vector<camera::CameraDevice> devices() override {
        return {{kId, kId, camera::CameraPosition::unspecified}};
    }
    std::unique_ptr<camera::CameraStream> openCamera(const QString&,
                                                     camera::CameraError*) override {
        return std::make_unique<Stream>(_end);
    }
    std::unique_ptr<camera::MicrophoneStream> openMicrophone() override { return nullptr; }
    bool hasMicrophone() override { return false; }

private:
    class Stream final : public camera::CameraStream {
    public:
        explicit Stream(std::shared_ptr<StreamEnd> end) : _end(std::move(end)) {}
        ~Stream() override { stop(); }

        QSize frameSize() const override { return {64, 48}; }
        void start(Callbacks callbacks) override {
            _thread =
                std::thread([end = _end, stopping = _stopping, error = callbacks.runtimeError] {
                    while (!stopping->load()) {
                        if (end->reporting.load()) {
                            error(QStringLiteral("restless"));
                        } else {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                    }
                });
        }
        void stop() override {
            _stopping->store(true);
            if (!_thread.joinable()) {
                return;
            }
            const bool onItsThread = _thread.get_id() == std::this_thread::get_id();
            if (onItsThread) {
                _thread.detach();
            } else {
                _thread.join();
            }
            std::lock_guard guard(_end->lock);
            _end->stopped = true;
            _end->stoppedOn = std::this_thread::get_id();
            _end->stoppedOnItsThread = onItsThread;
        }
        bool running() const override { return _thread.joinable(); }

    private:
        std::shared_ptr<StreamEnd> _end;
        // Shared with the thread, which may outlive the stream when it was stopped from there.
        std::shared_ptr<std::atomic<bool>> _stopping = std::make_shared<std::atomic<bool>>(false);
        std::thread _thread;
    };

    std::shared_ptr<StreamEnd> _end;
};

} // namespace orvane::test
