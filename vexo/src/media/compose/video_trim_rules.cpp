/*
 * Computes the trim track without touching a widget or keeping state. Edit values and a position
 * become fractions of the video's length, a touch picks a target from them, a drag yields a new
 * fraction, and withTrim() turns the resulting range back into milliseconds.
 */
#include "vexo/src/media/compose/video_trim_rules.h"

#include <algorithm>
#include <cmath>

namespace vexo::trim_rules {

// The floor of 1 lets the other functions divide by the length even for an empty video.
double durationMs(std::chrono::milliseconds duration) {
    return std::max(1.0, double(duration.count()));
}

std::vector<std::int64_t> filmstripTimestamps(std::chrono::milliseconds duration) {
    std::vector<std::int64_t> stamps;
    const auto total = double(duration.count());
    if (total <= 0) {
        return stamps;
    }
    for (int i = 0; i < kFilmstripFrames; ++i) {
        // A 10 s video gives 500, 1500 and so on up to 9500, so no stamp falls on the very end.
        stamps.push_back(std::llround((i + 0.5) * total / kFilmstripFrames));
    }
    return stamps;
}

TrimFractions fractions(const VideoEditValues& edits, std::chrono::milliseconds duration,
                        std::optional<std::chrono::milliseconds> position) {
    const double total = durationMs(duration);
    TrimFractions result;
    result.start = edits.trimStart ? double(edits.trimStart->count()) / total : 0.0;
    result.end = edits.trimEnd ? double(edits.trimEnd->count()) / total : total / total;
    // A 400 ms video gives 1000 / 400 = 2.5, which is cut to 1: the whole video must be kept.
    result.minimum = std::clamp(double(kMinimumKept.count()) / total, 0.0, 1.0);
    result.playhead = position ? std::clamp(double(position->count()) / total, 0.0, 1.0) : 0.0;
    return result;
}

std::optional<TrimDragTarget> targetAt(double x, double trackWidth, const TrimFractions& now) {
    const double startX = now.start * trackWidth;
    const double endX = now.end * trackWidth;
    // Tested first, so the start handle wins where the two reaches overlap. With handles at 0 and
    // 15, a touch at 15 takes the start.
    if (std::abs(x - startX) <= kHandleReach) {
        return TrimDragTarget::startHandle;
    }
    if (std::abs(x - endX) <= kHandleReach) {
        return TrimDragTarget::endHandle;
    }
    if (startX < x && x < endX) {
        return TrimDragTarget::playhead;
    }
    return std::nullopt;
}

double draggedFraction(TrimDragTarget target, double x, double trackWidth,
                       const TrimFractions& now) {
    const double f = trackWidth > 0 ? std::clamp(x / trackWidth, 0.0, 1.0) : 0.0;
    // When rounding crosses the bounds, the handle stays on its own side of the other.
    switch (target) {
    case TrimDragTarget::startHandle:
        // In a 10 s video with the end at 0.5, the minimum is 0.1 and the start stops at 0.4. The
        // inner max keeps the upper bound from dropping below the lower one, which std::clamp does
        // not allow.
        return std::clamp(f, 0.0, std::max(0.0, now.end - now.minimum));
    case TrimDragTarget::endHandle:
        return std::clamp(f, std::min(1.0, now.start + now.minimum), 1.0);
    case TrimDragTarget::playhead:
        return std::clamp(f, now.start, std::max(now.start, now.end));
    }
    return f;
}

VideoEditValues withTrim(const VideoEditValues& edits, double start, double end,
                         std::chrono::milliseconds duration) {
    const double total = durationMs(duration);
    const auto startMs = std::llround(std::clamp(start, 0.0, 1.0) * total);
    const auto endMs = std::llround(std::clamp(end, 0.0, 1.0) * total);
    const auto full = std::llround(total);
    VideoEditValues::Changes changes;
    if (startMs > 0) {
        changes.trimStart = std::chrono::milliseconds(startMs);
    } else {
        changes.clearTrimStart = true;
    }
    // Compared after rounding: 0.99996 of 10 s is 9999.6 ms, rounds to 10000 and counts as
    // untrimmed.
    if (endMs < full) {
        changes.trimEnd = std::chrono::milliseconds(endMs);
    } else {
        changes.clearTrimEnd = true;
    }
    return edits.copyWith(changes);
}

} // namespace vexo::trim_rules
