#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/video_recorder.h"
#include "vexo/src/host/texture_registry.h"

#include <QImage>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::camera {

// Hands every camera frame and every stretch of sound on: stamped with the steady clock, through
// the effect slot, into the preview mailbox, to the stills (the newest frame) and to the
// recording in flight. A frame stamped no later than the one before is late and dropped. The
// lock is held only to exchange references, never while a consumer works.
class SampleFanout {
public:
    // Turns a frame before preview, stills and recorder see it; camera effects attach here.
    using Effect = std::function<QImage(const QImage&)>;

    SampleFanout(std::shared_ptr<vexo::FrameMailbox> preview, Clock clock);

    // Told the size of the first frame, once per instance.
    void setFirstFrameSize(std::function<void(QSize)> told);
    void setEffect(Effect effect);
    void setRecorder(std::shared_ptr<VideoRecorder> recorder);
    std::shared_ptr<VideoRecorder> takeRecorder();

    // The camera's and the microphone's threads.
    void pushFrame(QImage frame);
    void pushSound(QByteArray samples, int sampleRate, int channels);

    // The newest frame, waiting up to `wait` for a first one; null when none came.
    QImage newestFrame(std::chrono::milliseconds wait);
    int droppedFrames() const;

private:
    std::shared_ptr<vexo::FrameMailbox> _preview;
    Clock _clock;
    std::function<void(QSize)> _firstFrameSize;
    bool _toldFirstSize = false;
    std::chrono::microseconds _lastFrameAt{-1};

    mutable std::mutex _lock;
    std::condition_variable _frameArrived;
    Effect _effect;
    std::shared_ptr<VideoRecorder> _recorder;
    QImage _newest;
    int _dropped = 0;
};

} // namespace orvane::camera
