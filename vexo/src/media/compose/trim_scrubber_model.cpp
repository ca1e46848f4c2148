/*
 * Turns drags along the trim track into edits and seeks on the video, and fetches the filmstrip
 * drawn behind it. A press picks a target, and `_target` then decides whether later moves and the
 * release do anything. The kept range is not stored here: each step reads it from the video and
 * writes the new one back there.
 */
#include "vexo/src/media/compose/trim_scrubber_model.h"

#include "vexo/src/core/log.h"
#include "vexo/src/media/compose/compose_video.h"
#include "vexo/src/media/compose/video_stills.h"

#include <cmath>

namespace vexo {
namespace {

std::optional<std::int64_t> trimMs(const std::optional<std::chrono::milliseconds>& value) {
    return value ? std::optional<std::int64_t>(value->count()) : std::nullopt;
}

} // namespace

TrimScrubberModel::TrimScrubberModel(ComposeVideo& video, std::chrono::milliseconds duration,
                                     std::shared_ptr<VideoStills> stills)
    : _video(video), _duration(duration), _stills(std::move(stills)) {}

QCoro::Task<void> TrimScrubberModel::loadFrames() {
    const auto stamps = trim_rules::filmstripTimestamps(_duration);
    if (stamps.empty()) {
        co_return;
    }
    const Weak<TrimScrubberModel> self(this);
    std::vector<std::optional<QByteArray>> pngs;
    try {
        pngs = co_await _stills->filmstrip(_video.path(), stamps);
    } catch (...) {
        co_return; // the slots stay dark; a failed load is not retried
    }
    // The model may have gone during the await, so the weak handle is tested before `disposed()`,
    // which needs a living object.
    if (!self.get() || disposed()) {
        co_return;
    }
    _frames.clear();
    for (auto& png : pngs) {
        // A missing still keeps its place as null, since the view positions each frame by its
        // index.
        _frames.push_back(png ? std::make_shared<const QByteArray>(std::move(*png)) : nullptr);
    }
    notifyListeners();
}

TrimFractions TrimScrubberModel::fractions() const {
    return trim_rules::fractions(_video.videoEdit(), _duration, _video.position());
}

void TrimScrubberModel::dragStart(double x, double trackWidth) {
    _trackWidth = trackWidth;
    _target = trim_rules::targetAt(x, trackWidth, fractions());
    if (!_target) {
        return;
    }
    // Read before the pause, which would otherwise hide that the video was playing.
    _wasPlaying = _video.isPlaying();
    _video.pause();
    // The press counts as the first move, so a press without movement already seeks.
    dragUpdate(x);
}

void TrimScrubberModel::dragUpdate(double x) {
    if (!_target) {
        return;
    }
    const TrimFractions now = fractions();
    const double f = trim_rules::draggedFraction(*_target, x, _trackWidth, now);
    if (_target == TrimDragTarget::startHandle) {
        _video.setVideoEdit(trim_rules::withTrim(_video.videoEdit(), f, now.end, _duration));
    } else if (_target == TrimDragTarget::endHandle) {
        _video.setVideoEdit(trim_rules::withTrim(_video.videoEdit(), now.start, f, _duration));
    }
    // With f at 0.25 and a length of 8000 ms this seeks to 2000 ms, for a handle as for the
    // playhead.
    _video.seekTo(std::chrono::milliseconds(std::llround(f * trim_rules::durationMs(_duration))));
}

void TrimScrubberModel::dragEnd() {
    if (!_target) {
        return;
    }
    // The target is cleared first, so a second call stops at the guard above and cannot resume
    // again.
    const TrimDragTarget ended = *std::exchange(_target, std::nullopt);
    if (ended != TrimDragTarget::playhead) {
        static const Logger logger = Log::tag(QStringLiteral("scrubber"));
        logger.i(QStringLiteral("trim"),
                 {{QStringLiteral("durationMs"), std::llround(trim_rules::durationMs(_duration))},
                  {QStringLiteral("startMs"), trimMs(_video.videoEdit().trimStart)},
                  {QStringLiteral("endMs"), trimMs(_video.videoEdit().trimEnd)}});
    }
    if (_wasPlaying) {
        _video.resume();
    }
}

void TrimScrubberModel::toggleMute() {
    VideoEditValues::Changes changes;
    changes.muted = !_video.videoEdit().muted;
    _video.setVideoEdit(_video.videoEdit().copyWith(changes));
}

} // namespace vexo
