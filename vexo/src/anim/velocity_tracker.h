#pragma once

#include <QPointF>

#include <chrono>
#include <deque>

namespace vexo {

// Estimates a pointer's velocity from its recent positions: the average movement over the last
// 100 ms, or none when the pointer rested for more than 40 ms before the estimate.
class VelocityTracker {
public:
    void reset() { _samples.clear(); }
    void add(std::chrono::microseconds time, QPointF position);
    // Pixels per second, at `now`.
    QPointF velocity(std::chrono::microseconds now) const;

    static constexpr std::chrono::milliseconds kHorizon{100};
    static constexpr std::chrono::milliseconds kRestedAfter{40};

private:
    struct Sample {
        std::chrono::microseconds time;
        QPointF position;
    };
    std::deque<Sample> _samples;
};

} // namespace vexo
