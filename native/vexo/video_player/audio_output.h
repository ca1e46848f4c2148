#pragma once

#include "native/vexo/media_runtime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

// The bounded queue of sound between a player's sound thread and its output: interleaved
// signed 16-bit stereo at 48 kHz, each run marked with the media time of its first frame and the
// speed it was made for, so that the frame being heard tells the player's clock. Frames are
// numbered from the queue's creation; a flush keeps the numbering.
class PcmQueue {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    explicit PcmQueue(std::int64_t capacityFrames) : _capacity(capacityFrames) {}

    // Sound thread. Waits while the queue is full; false when the queue was flushed or closed
    // meanwhile (the samples then belong to nothing).
    bool push(const std::int16_t* samples, std::int64_t frames, double mediaSeconds, double rate);
    // Output. Takes up to `frames` frames, scaled by the volume; answers how many.
    std::int64_t pull(std::int16_t* out, std::int64_t frames);
    // Drops everything queued and wakes a waiting push (a seek).
    void flush();
    // Wakes every push for good (the player goes).
    void close();

    void setVolume(double volume);
    std::int64_t pulledFrames() const;
    std::int64_t queuedFrames() const;
    // The media time of frame number `frame`, when it was queued since the last flush.
    std::optional<double> mediaTimeAt(std::int64_t frame) const;

private:
    struct Mark {
        std::int64_t frame;
        double mediaSeconds;
        double rate;
    };

    const std::int64_t _capacity;
    mutable std::mutex _lock;
    std::condition_variable _space;
    std::deque<std::int16_t> _samples;
    std::deque<Mark> _marks;
    std::int64_t _pulled = 0;
    std::int64_t _generation = 0;
    bool _closed = false;
    double _volume = 1.0;
};

// Where a player's sound goes. Main thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts taking sound from `queue`, paused. False when there is no device to play on: the
    // player then plays silently on the steady clock.
    virtual bool start(std::shared_ptr<PcmQueue> queue) = 0;
    virtual void setPaused(bool paused) = 0;
    // After a flush: forgets what the device still holds.
    virtual void restart() = 0;
    // The number of the queue's frame being heard now.
    virtual std::int64_t heardFrame() = 0;
};
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// The desktop's default sound device through Qt Multimedia's audio sink.
std::unique_ptr<AudioOutput> makeDeviceAudioOutput();

// An output without a device that takes sound at the pace of the steady clock and keeps every
// sample it took: tests listen to what a player played. One made with `keepSamples` false drops
// them, for runs long enough that keeping them would swamp what they measure.
class RecordingAudioOutput final : public AudioOutput {
public:
    explicit RecordingAudioOutput(bool keepSamples = true) : _keepSamples(keepSamples) {}

    bool start(std::shared_ptr<PcmQueue> queue) override;
    void setPaused(bool paused) override;
    void restart() override {}
    std::int64_t heardFrame() override;

    // Every sample taken so far, interleaved stereo.
    const std::vector<std::int16_t>& samples() const { return _samples; }

private:
    std::shared_ptr<PcmQueue> _queue;
    std::vector<std::int16_t> _samples;
    bool _keepSamples;
    bool _paused = true;
    std::chrono::microseconds _last{0};
};

} // namespace orvane
