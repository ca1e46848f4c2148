#pragma once

#include "app/models/stream/stream_flight_path.h"
#include "app/models/stream/stream_section.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/timers.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tovik {

class XScrollPosition;

// Where the scroll position of the stream flies: its newest end, or one section at a placement.
enum class SectionPlacement { nearest, center, nearestBottom };

struct StreamFlightTarget {
    const StreamSection* section = nullptr; // none: the newest end
    SectionPlacement placement = SectionPlacement::nearest;
    bool operator==(const StreamFlightTarget&) const = default;
};

// The scroll activity of one flight: each frame moves the position along its path; layouts tell
// it where the target lands now (`follow`). It ends at its end time (the position then settles),
// on an overscroll, or when any other activity replaces it; its completion completes in every
// case.
class StreamFlight final : public vexo::ScrollActivity {
public:
    using Landing = std::function<std::optional<double>()>;

    StreamFlight(XScrollPosition& position, const Curve& curve, std::chrono::milliseconds duration,
                 StreamFlightTarget target, Landing to, double pixels, double far,
                 std::function<void(StreamFlight&)> onEnd);
    ~StreamFlight() override;

    const StreamFlightTarget& target() const { return _target; }
    vexo::Promise<void> done() const { return _done; }
    const StreamFlightPath& path() const { return _path; }
    double velocity() const override { return _velocity; }

    // After a layout: adopt its correction of the pixels and the target's current landing.
    void follow();

private:
    void tick(std::chrono::microseconds frameTime);

    XScrollPosition& _position;
    StreamFlightPath _path;
    std::chrono::microseconds _duration;
    StreamFlightTarget _target;
    Landing _to;
    std::function<void(StreamFlight&)> _onEnd;
    vexo::Promise<void> _done;
    std::optional<std::chrono::microseconds> _startFrame;
    std::chrono::microseconds _lastElapsed{0};
    double _lastPixels;
    double _velocity = 0.0;
    vexo::TimerPtr _frames;
};

} // namespace tovik
