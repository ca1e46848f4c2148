/*
 * Averages movement over a sliding window of timed positions, from its oldest sample to its
 * newest.
 */
#include "vexo/src/anim/velocity_tracker.h"

namespace vexo {

void VelocityTracker::add(std::chrono::microseconds time, QPointF position) {
    _samples.push_back({time, position});
    // Two samples stay however old, so sparse events still leave a pair to measure.
    while (_samples.size() > 2 && time - _samples.front().time > kHorizon) {
        _samples.pop_front();
    }
}

QPointF VelocityTracker::velocity(std::chrono::microseconds now) const {
    if (_samples.size() < 2 || now - _samples.back().time > kRestedAfter) {
        return {};
    }
    const Sample& first = _samples.front();
    const Sample& last = _samples.back();
    const double seconds = static_cast<double>((last.time - first.time).count()) / 1e6;
    // Samples with equal times would divide by zero.
    if (seconds <= 0) {
        return {};
    }
    return (last.position - first.position) / seconds;
}

} // namespace vexo
