#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/compose/video_trim_rules.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {

class ComposeVideo;
class VideoStills;

// The state behind the trim track under a video on the compose page: the filmstrip's frames, the
// drag in progress and what each gesture does to the video's kept range, playhead and sound.
// Listeners hear when the frames arrive; the track also follows the video itself.
class TrimScrubberModel : public Emitter, public HasWeak {
public:
    // The PNG bytes of one filmstrip slot, shared with whoever decodes them; null where the
    // frame is missing.
    using Frame = std::shared_ptr<const QByteArray>;

    TrimScrubberModel(ComposeVideo& video, std::chrono::milliseconds duration,
                      std::shared_ptr<VideoStills> stills);

    // Asks the host once for the ten frames of the filmstrip (nothing for an empty video).
    QCoro::Task<void> loadFrames();
    const std::vector<Frame>& frames() const { return _frames; }

    TrimFractions fractions() const;
    std::optional<TrimDragTarget> target() const { return _target; }

    // A drag at `x` from the start of the frames (handles excluded) on frames `trackWidth` wide.
    // While a handle or the playhead moves the video is paused and shows the frame under it;
    // afterwards it plays on when it played before.
    void dragStart(double x, double trackWidth);
    void dragUpdate(double x);
    void dragEnd();
    void toggleMute();

private:
    ComposeVideo& _video;
    std::chrono::milliseconds _duration;
    std::shared_ptr<VideoStills> _stills;
    std::vector<Frame> _frames;
    std::optional<TrimDragTarget> _target;
    double _trackWidth = 0;
    bool _wasPlaying = false;
};

} // namespace vexo
