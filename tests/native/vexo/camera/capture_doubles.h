#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

} // namespace orvane::test
