/*
 * Drives one flight from frame ticks: each tick turns elapsed time into progress, asks the path
 * for pixels and moves the position. Between ticks, layout changes reach the path through the last
 * known pixels. The destructor reports the end, whatever caused it.
 */
#include "app/models/stream/stream_flight.h"

#include "app/models/x_scroll.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

namespace tovik {

StreamFlight::StreamFlight(XScrollPosition& position, const Curve& curve,
                           std::chrono::milliseconds duration, StreamFlightTarget target,
                           Landing to, double pixels, double far,
                           std::function<void(StreamFlight&)> onEnd)
    : vexo::ScrollActivity(vexo::ScrollActivityKind::driven)
    , _position(position)
    , _path(curve, position.pixels(), pixels, far)
    , _duration(duration)
    , _target(target)
    , _to(std::move(to))
    , _onEnd(std::move(onEnd))
    , _lastPixels(position.pixels()) {
    _frames = vexo::frameTicker().everyFrame([this](auto frameTime) { tick(frameTime); });
}

StreamFlight::~StreamFlight() {
    // Frames stop first, then the callback runs, then the promise completes, so whoever waits
    // finds the callback's work done.
    _frames.reset();
    if (_onEnd) {
        _onEnd(*this);
    }
    _done.complete();
}

void StreamFlight::tick(std::chrono::microseconds frameTime) {
    if (!_startFrame) {
        // Time counts from the first frame, not from construction.
        _startFrame = frameTime;
    }
    const auto elapsed = frameTime - *_startFrame;
    const double progress = _duration.count() > 0 ? static_cast<double>(elapsed.count()) /
                                                        static_cast<double>(_duration.count())
                                                  : 1.0;
    const double pixels = _path.advance(progress);
    const auto sinceLast = elapsed - _lastElapsed;
    if (sinceLast.count() > 0) {
        // Pixels per second: 8 pixels in 16000 microseconds give 500. A repeated frame time keeps
        // the old velocity instead of dividing by zero.
        _velocity = (pixels - _lastPixels) / (static_cast<double>(sinceLast.count()) / 1e6);
    }
    _lastElapsed = elapsed;
    // Known before the position moves: a layout that runs inside the move sees only its own
    // correction.
    _lastPixels = pixels;
    XScrollPosition& position = _position;
    if (position.setPixels(pixels) != 0.0) {
        position.goIdle(); // ends this flight
        return;
    }
    _lastPixels = position.pixels();
    if (_path.finished()) {
        position.goBallistic(0.0); // ends this flight
    }
}

void StreamFlight::follow() {
    const double pixels = _position.pixels();
    // The shift comes first because retarget compares the landing with the shifted end; a
    // correction from 1000 to 1030 moves start and end by 30.
    _path.shift(pixels - _lastPixels);
    _lastPixels = pixels;
    if (_to) {
        if (const auto landing = _to()) {
            _path.retarget(*landing);
        }
    }
}

} // namespace tovik
