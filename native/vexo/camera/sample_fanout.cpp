/*
 * Passes captured frames and sound on to a preview, to whoever asks for a still and to a recorder.
 * A frame goes through pushFrame in a fixed order: stamp, effect, newest picture, preview,
 * first-size notice, recorder. The effect, recorder, newest frame and drop count are shared under
 * one lock, while the last stamp and the first-size flag are used without it, so frames must come
 * from one thread at a time.
 */
#include "native/vexo/camera/sample_fanout.h"

namespace orvane::camera {

SampleFanout::SampleFanout(std::shared_ptr<vexo::FrameMailbox> preview, Clock clock)
    : _preview(std::move(preview)), _clock(std::move(clock)) {}

// Stored without the lock, so it has to be set before the first frame is pushed.
void SampleFanout::setFirstFrameSize(std::function<void(QSize)> told) {
    _firstFrameSize = std::move(told);
}

void SampleFanout::setEffect(Effect effect) {
    std::lock_guard guard(_lock);
    _effect = std::move(effect);
}

void SampleFanout::setRecorder(std::shared_ptr<VideoRecorder> recorder) {
    std::lock_guard guard(_lock);
    _recorder = std::move(recorder);
}

std::shared_ptr<VideoRecorder> SampleFanout::takeRecorder() {
    // Empties the slot, so a second caller gets null; a pushFrame that copied the reference
    // earlier can still append one more frame.
    std::lock_guard guard(_lock);
    return std::exchange(_recorder, nullptr);
}

void SampleFanout::pushFrame(QImage frame) {
    const auto at = _clock();
    if (frame.isNull()) {
        return;
    }
    if (at <= _lastFrameAt) {
        std::lock_guard guard(_lock);
        ++_dropped;
        return;
    }
    _lastFrameAt = at;
    Effect effect;
    {
        // Works on a copy, so setEffect can replace the effect while this one is still running.
        std::lock_guard guard(_lock);
        effect = _effect;
    }
    if (effect) {
        frame = effect(frame);
    }
    std::shared_ptr<VideoRecorder> recorder;
    {
        std::lock_guard guard(_lock);
        _newest = frame;
        recorder = _recorder;
    }
    _frameArrived.notify_all();
    if (_preview) {
        _preview->push(frame);
    }
    if (!_toldFirstSize) {
        _toldFirstSize = true;
        if (_firstFrameSize) {
            _firstFrameSize(frame.size());
        }
    }
    if (recorder) {
        recorder->appendVideo(std::move(frame), at);
    }
}

void SampleFanout::pushSound(QByteArray samples, int sampleRate, int channels) {
    SoundChunk sound{std::move(samples), sampleRate, channels, {}};
    // The stamp is that of the chunk's first sample, which was captured its length ago.
    sound.at = _clock() - sound.duration();
    std::shared_ptr<VideoRecorder> recorder;
    {
        std::lock_guard guard(_lock);
        recorder = _recorder;
    }
    if (recorder) {
        recorder->appendAudio(std::move(sound));
    }
}

QImage SampleFanout::newestFrame(std::chrono::milliseconds wait) {
    std::unique_lock guard(_lock);
    // Waits only while there is no frame at all; later calls return the latest one at once.
    _frameArrived.wait_for(guard, wait, [this] { return !_newest.isNull(); });
    return _newest;
}

int SampleFanout::droppedFrames() const {
    std::lock_guard guard(_lock);
    return _dropped;
}

} // namespace orvane::camera
