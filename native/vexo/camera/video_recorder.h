#pragma once

#include "native/vexo/camera/movie_recorder.h"
#include "native/vexo/camera/serial_queue.h"

#include <atomic>
#include <memory>
#include <optional>

namespace orvane::camera {

// One recording in flight: the recorder's timing on the instance's recorder queue, fed from the
// capture threads. At most kMaxPendingFrames frames wait for the encoder; a frame beyond that is
// dropped, so a slow disk never fills the memory.
class VideoRecorder : public std::enable_shared_from_this<VideoRecorder> {
public:
    static constexpr int kMaxPendingFrames = 8;

    // `queue` outlives the recorder's work: the instance ends it only after its last recording.
    VideoRecorder(MovieRecorder::Setup setup, MovieWriterFactory writers, Clock clock,
                  SerialQueue& queue);

    // Any thread but the recorder queue's. Fails when the file cannot be made. `ended` runs on
    // the recorder queue, once, when the movie has its outcome: whether a stop, a cancel or a
    // failure of its own (a writer that refuses a frame, say) ended it.
    std::optional<CameraError> start(std::function<void(QString)> diagnostic,
                                     std::function<void()> ended = {});
    void appendVideo(QImage frame, std::chrono::microseconds at);
    void appendAudio(SoundChunk sound);
    // `completion` runs on the recorder queue; a stop with no frame after it ends within
    // MovieRecorder::kStopDeadline.
    void stop(MovieRecorder::Completion completion);
    void cancel();

    int droppedFrames() const { return _dropped.load(); }

private:
    // On the recorder queue, after each step: tells `ended` once the movie has its outcome.
    void tellIfEnded();

    MovieRecorder::Setup _setup;
    MovieWriterFactory _writers;
    Clock _clock;
    SerialQueue& _queue;
    std::unique_ptr<MovieRecorder> _recorder;
    std::function<void()> _ended;
    std::atomic<int> _pendingFrames{0};
    std::atomic<int> _dropped{0};
};

} // namespace orvane::camera
