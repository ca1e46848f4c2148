/*
 * Carries decoded sound from a player's sound thread to an output and tells which frame is being
 * heard. push stores samples with marks of their media time and blocks while the queue is full; an
 * output's pull makes room and wakes it. Outputs count in the queue's running frame numbers, so
 * heardFrame passed to mediaTimeAt gives the player's clock. After a flush a device output needs
 * restart, which drops what the device holds and counts from the current frame number.
 */
#include "native/vexo/video_player/audio_output.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace orvane {

// A long run goes in by pieces as room appears, each under its own mark. The generation is noted
// on entry, so a flush during a wait fails the rest of the run instead of letting it land among
// newer sound.
bool PcmQueue::push(const std::int16_t* samples, std::int64_t frames, double mediaSeconds,
                    double rate) {
    std::unique_lock hold(_lock);
    const std::int64_t generation = _generation;
    std::int64_t done = 0;
    while (done < frames) {
        _space.wait(hold, [&] {
            return _closed || _generation != generation ||
                   std::int64_t(_samples.size()) / kChannels < _capacity;
        });
        if (_closed || _generation != generation) {
            return false;
        }
        const std::int64_t room = _capacity - std::int64_t(_samples.size()) / kChannels;
        const std::int64_t now = std::min(room, frames - done);
        const std::int64_t first = _pulled + std::int64_t(_samples.size()) / kChannels;
        // With 24000 frames of a 2× run already stored, the next piece starts 24000 / 48000 × 2 =
        // 1 second of media time after the run's start.
        _marks.push_back({first, mediaSeconds + double(done) / kSampleRate * rate, rate});
        _samples.insert(_samples.end(), samples + done * kChannels,
                        samples + (done + now) * kChannels);
        done += now;
    }
    return true;
}

std::int64_t PcmQueue::pull(std::int16_t* out, std::int64_t frames) {
    std::lock_guard hold(_lock);
    const std::int64_t taken = std::min(frames, std::int64_t(_samples.size()) / kChannels);
    const double volume = _volume;
    for (std::int64_t i = 0; i < taken * kChannels; ++i) {
        out[i] = static_cast<std::int16_t>(std::lround(_samples[std::size_t(i)] * volume));
    }
    _samples.erase(_samples.begin(), _samples.begin() + taken * kChannels);
    _pulled += taken;
    // Marks of runs heard more than a second ago are no longer asked for.
    while (_marks.size() > 1 && _marks[1].frame <= _pulled - kSampleRate) {
        // The front mark goes only once the next one starts at least a second back, so the last
        // second stays covered: at 100000 frames pulled, the next must start at 52000 or earlier.
        _marks.pop_front();
    }
    _space.notify_all();
    return taken;
}

// The pulled count stays as it is. With the marks gone, mediaTimeAt answers nothing until the next
// push.
void PcmQueue::flush() {
    std::lock_guard hold(_lock);
    _samples.clear();
    _marks.clear();
    ++_generation;
    _space.notify_all();
}

void PcmQueue::close() {
    std::lock_guard hold(_lock);
    _closed = true;
    _space.notify_all();
}

void PcmQueue::setVolume(double volume) {
    std::lock_guard hold(_lock);
    _volume = std::clamp(volume, 0.0, 1.0);
}

std::int64_t PcmQueue::pulledFrames() const {
    std::lock_guard hold(_lock);
    return _pulled;
}

std::int64_t PcmQueue::queuedFrames() const {
    std::lock_guard hold(_lock);
    return std::int64_t(_samples.size()) / kChannels;
}

// The last mark at or before the frame decides, and time runs on from it at that mark's speed:
// with a mark at frame 48000, 10 s and 2×, frame 60000 gives 10 + 0.25 × 2 = 10.5 s.
std::optional<double> PcmQueue::mediaTimeAt(std::int64_t frame) const {
    std::lock_guard hold(_lock);
    const Mark* found = nullptr;
    for (const Mark& mark : _marks) {
        if (mark.frame > frame) {
            break;
        }
        found = &mark;
    }
    if (!found) {
        return std::nullopt;
    }
    return found->mediaSeconds + double(frame - found->frame) / kSampleRate * found->rate;
}

namespace {

// The sink pulls from the queue on the main thread.
class PcmQueueDevice final : public QIODevice {
public:
    explicit PcmQueueDevice(std::shared_ptr<PcmQueue> queue) : _queue(std::move(queue)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    // Whole frames only: 4096 bytes ask for 1024 frames of 4 bytes. The answer is in bytes, and 0
    // when the queue is empty.
    qint64 readData(char* data, qint64 size) override {
        const std::int64_t frameBytes = PcmQueue::kChannels * sizeof(std::int16_t);
        const std::int64_t frames = size / frameBytes;
        return _queue->pull(reinterpret_cast<std::int16_t*>(data), frames) * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<PcmQueue> _queue;
};

class DeviceAudioOutput final : public AudioOutput {
public:
    ~DeviceAudioOutput() override {
        // The device is declared after the sink and so destroyed before it; stopping here ends the
        // sink's reads first.
        if (_sink) {
            _sink->stop();
        }
    }

    bool start(std::shared_ptr<PcmQueue> queue) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(PcmQueue::kSampleRate);
        format.setChannelCount(PcmQueue::kChannels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            return false;
        }
        _queue = std::move(queue);
        _sink = std::make_unique<QAudioSink>(device, format);
        begin();
        setPaused(true);
        return _sink->error() == QAudio::NoError;
    }

    void setPaused(bool paused) override {
        if (!_sink) {
            return;
        }
        if (paused) {
            _sink->suspend();
        } else {
            _sink->resume();
        }
    }

    void restart() override {
        if (!_sink) {
            return;
        }
        // Read before stop, which replaces the suspended state.
        const bool paused = _sink->state() == QAudio::SuspendedState;
        _sink->stop();
        begin();
        setPaused(paused);
    }

    std::int64_t heardFrame() override {
        if (!_sink) {
            return 0;
        }
        // processedUSecs counts from the sink's last start, so the frame number at that start is
        // added: 96000 and half a second give 96000 + 24000 = 120000.
        return _firstFrame + _sink->processedUSecs() * PcmQueue::kSampleRate / 1'000'000;
    }

private:
    void begin() {
        _device = std::make_unique<PcmQueueDevice>(_queue);
        // Read before the sink starts, since starting may already pull frames.
        _firstFrame = _queue->pulledFrames();
        _sink->start(_device.get());
    }

    std::shared_ptr<PcmQueue> _queue;
    std::unique_ptr<QAudioSink> _sink;
    std::unique_ptr<PcmQueueDevice> _device;
    std::int64_t _firstFrame = 0;
};

} // namespace

std::unique_ptr<AudioOutput> makeDeviceAudioOutput() {
    return std::make_unique<DeviceAudioOutput>();
}

bool RecordingAudioOutput::start(std::shared_ptr<PcmQueue> queue) {
    _queue = std::move(queue);
    _paused = true;
    return true;
}

void RecordingAudioOutput::setPaused(bool paused) {
    if (_paused && !paused) {
        _last = MediaTime::current().steadyNow();
    } else if (!_paused && paused) {
        heardFrame();
    }
    _paused = paused;
}

// Asking is what moves this output: a call while unpaused pulls the frames due since _last. After
// 10030 µs that is 481 frames, and _last moves on by their 10020 µs, so the remainder counts next
// time.
std::int64_t RecordingAudioOutput::heardFrame() {
    if (!_queue) {
        return 0;
    }
    if (!_paused) {
        const auto now = MediaTime::current().steadyNow();
        const std::int64_t due = (now - _last).count() * PcmQueue::kSampleRate / 1'000'000;
        if (due > 0) {
            if (!_keepSamples) {
                _samples.clear();
            }
            const std::size_t before = _samples.size();
            _samples.resize(before + std::size_t(due) * PcmQueue::kChannels);
            const std::int64_t taken = _queue->pull(_samples.data() + before, due);
            _samples.resize(before + std::size_t(taken) * PcmQueue::kChannels);
            // Time the queue could not fill is lost, as on a device that ran dry.
            _last =
                taken < due
                    ? now
                    : _last + std::chrono::microseconds(taken * 1'000'000 / PcmQueue::kSampleRate);
        }
    }
    return _queue->pulledFrames();
}

} // namespace orvane
