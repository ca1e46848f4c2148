/*
 * Moves each step of a recording onto one serial queue, where the movie recorder and the ended
 * callback are used without a lock. Only the frame counters are touched from other threads, and
 * they are atomic. A start that succeeds has to come before the other calls, because their queued
 * work uses the movie recorder it makes. Queued steps hold a shared reference, so the object must
 * be owned by a shared_ptr.
 */
#include "native/vexo/camera/video_recorder.h"

#include <utility>

namespace orvane::camera {

VideoRecorder::VideoRecorder(MovieRecorder::Setup setup, MovieWriterFactory writers, Clock clock,
                             SerialQueue& queue)
    : _setup(std::move(setup))
    , _writers(std::move(writers))
    , _clock(std::move(clock))
    , _queue(queue) {}

std::optional<CameraError> VideoRecorder::start(std::function<void(QString)> diagnostic,
                                                std::function<void()> ended) {
    QString why;
    auto writer = _writers ? _writers(_setup.path, &why) : nullptr;
    if (!writer) {
        return CameraError{-1, why.isEmpty() ? QStringLiteral("Cannot write the movie") : why};
    }
    // Waits for the queue, which keeps the captured locals valid and ensures the recorder exists
    // before a later append is posted.
    _queue.sync([&] {
        _recorder = std::make_unique<MovieRecorder>(_setup, std::move(writer), _clock,
                                                    std::move(diagnostic));
        _ended = std::move(ended);
        _recorder->start();
    });
    return std::nullopt;
}

void VideoRecorder::appendVideo(QImage frame, std::chrono::microseconds at) {
    // The slot is reserved before the test: with 7 waiting the frame becomes the eighth, with 8
    // waiting the reservation is undone and the frame counts as dropped.
    if (_pendingFrames.fetch_add(1) >= kMaxPendingFrames) {
        _pendingFrames.fetch_sub(1);
        _dropped.fetch_add(1);
        return;
    }
    _queue.post([self = shared_from_this(), frame = std::move(frame), at] {
        // Freed as the work begins, so the frame being written no longer counts as waiting.
        self->_pendingFrames.fetch_sub(1);
        self->_recorder->appendVideo(frame, at);
        self->tellIfEnded();
    });
}

// Sound has no such limit; every chunk is queued.
void VideoRecorder::appendAudio(SoundChunk sound) {
    _queue.post([self = shared_from_this(), sound = std::move(sound)] {
        self->_recorder->appendAudio(sound);
        self->tellIfEnded();
    });
}

void VideoRecorder::stop(MovieRecorder::Completion completion) {
    _queue.post([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->_recorder->stop(std::move(completion));
        self->tellIfEnded();
        if (!self->_recorder->done()) {
            // The pending deadline holds only a weak reference, so it does not keep a finished
            // recording alive.
            std::weak_ptr<VideoRecorder> weak = self;
            self->_queue.postAfter(MovieRecorder::kStopDeadline, [weak] {
                if (auto recorder = weak.lock()) {
                    recorder->_recorder->stopDeadlinePassed();
                    recorder->tellIfEnded();
                }
            });
        }
    });
}

void VideoRecorder::cancel() {
    _queue.post([self = shared_from_this()] {
        self->_recorder->cancel();
        self->tellIfEnded();
    });
}

void VideoRecorder::tellIfEnded() {
    if (_recorder->done() && _ended) {
        // Emptied before the call, so the callback runs once even if later steps come back here.
        std::exchange(_ended, {})();
    }
}

} // namespace orvane::camera
