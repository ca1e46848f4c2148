#pragma once

#include "vexo/src/media/video_edit_values.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vexo {

// What a drag on the trim track moves.
enum class TrimDragTarget { startHandle, endHandle, playhead };

// The track's state as fractions of the video's length.
struct TrimFractions {
    double start = 0;
    double end = 1;
    // The shortest kept range: one second, or the whole video when it is shorter.
    double minimum = 1;
    double playhead = 0;

    friend bool operator==(const TrimFractions&, const TrimFractions&) = default;
};

// The geometry and rules of the trim track under a video on the compose page, apart from any
// widget: where the frames are taken, which handle a touch takes, where a drag puts it and how a
// range becomes edit values.
namespace trim_rules {

// Each handle is this wide, on either end of the frames.
inline constexpr double kHandleWidth = 14;
// A touch this close to a handle takes it.
inline constexpr double kHandleReach = 22;
inline constexpr double kTrackHeight = 40;
inline constexpr int kFilmstripFrames = 10;
inline constexpr std::chrono::milliseconds kMinimumKept{1000};

// The video's length in whole milliseconds, never below 1.
double durationMs(std::chrono::milliseconds duration);

// The middles of ten equal parts of the video; none for an empty video.
std::vector<std::int64_t> filmstripTimestamps(std::chrono::milliseconds duration);

// The kept range, minimum and playhead of `edits` over a video of `duration` playing at
// `position` (none without a player).
TrimFractions fractions(const VideoEditValues& edits, std::chrono::milliseconds duration,
                        std::optional<std::chrono::milliseconds> position);

// What a touch at `x` (from the start of the frames, handles excluded) on frames `trackWidth`
// wide takes: the start handle before the end handle, then the playhead inside the kept range.
std::optional<TrimDragTarget> targetAt(double x, double trackWidth, const TrimFractions& now);

// Where a drag of `target` to `x` puts it, as a fraction kept inside its bounds.
double draggedFraction(TrimDragTarget target, double x, double trackWidth,
                       const TrimFractions& now);

// `edits` with the kept range from `start` to `end` (fractions); a bound at the very start or end
// is stored as no trim there.
VideoEditValues withTrim(const VideoEditValues& edits, double start, double end,
                         std::chrono::milliseconds duration);

} // namespace trim_rules
} // namespace vexo
