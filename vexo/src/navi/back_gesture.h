#pragma once

#include "vexo/src/anim/curves.h"

#include <memory>

namespace vexo {

// How a back gesture shapes the displayed position of a screen. While the finger drives the
// entry's animation the screen follows it linearly; once released, the rest of the movement
// continues from exactly where the screen is, along the screen's own curve.
class BackGesture {
public:
    virtual ~BackGesture() = default;

    // The displayed value for the controller value `x` under the screen's curve `curve`.
    virtual double at(const Curve& curve, double x) const = 0;
};

using BackGesturePtr = std::shared_ptr<const BackGesture>;

// The finger (or the system gesture) sets the controller value directly.
class TrackingGesture final : public BackGesture {
public:
    double at(const Curve&, double x) const override { return x; }
};

// The movement continues on its own from `begin` to `end` (1.0 springs back, 0.0 leaves),
// starting where the gesture it came from left the screen.
class SettlingGesture final : public BackGesture {
public:
    SettlingGesture(BackGesturePtr from, double begin, double end)
        : _from(std::move(from)), _begin(begin), _end(end) {}

    double at(const Curve& curve, double x) const override;

    double begin() const { return _begin; }
    double end() const { return _end; }

private:
    BackGesturePtr _from;
    double _begin;
    double _end;
};

} // namespace vexo
