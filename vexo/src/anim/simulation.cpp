/*
 * Computes motion in closed form: the constructors fix the constants, and position, speed and rest
 * can then be asked for at any time in any order, with no stepping. A spring is pulled to its end,
 * and friction lets the speed decay exponentially. The bouncing fling glides on friction and hands
 * over to a spring at the extent it would pass; the clamping fling holds the friction motion
 * within the extents.
 */
#include "vexo/src/anim/simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo {

namespace {
// How much of its speed a fling keeps after one second.
constexpr double kScrollFriction = 0.135;
} // namespace

// Critical damping is twice the root of mass times stiffness. Mass 0.5, stiffness 100 and ratio
// 1.1 give 1.1 * 14.14, about 15.56.
SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
    return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

SpringSimulation::SpringSimulation(SpringDescription spring, double start, double end,
                                   double velocity, double distanceTolerance,
                                   double velocityTolerance)
    : _end(end), _distanceTolerance(distanceTolerance), _velocityTolerance(velocityTolerance) {
    // The motion is solved relative to `end`, so the constants are chosen to make x(0) equal
    // `start` and dx(0) equal `velocity`. The mass must not be zero.
    const double distance = start - end;
    // The sign of this discriminant picks the regime. The default spring gives 100 - 400 = -300,
    // which is under-damped and swings about the end.
    const double cmk = spring.damping * spring.damping - 4 * spring.mass * spring.stiffness;
    if (cmk == 0.0) {
        _kind = Kind::critical;
        _r1 = -spring.damping / (2.0 * spring.mass);
        _c1 = distance;
        _c2 = velocity - _r1 * distance;
    } else if (cmk > 0.0) {
        _kind = Kind::over;
        _r1 = (-spring.damping - std::sqrt(cmk)) / (2.0 * spring.mass);
        _r2 = (-spring.damping + std::sqrt(cmk)) / (2.0 * spring.mass);
        // Solves c1 + c2 = distance and r1 * c1 + r2 * c2 = velocity. The divisor is positive
        // here, since r2 lies above r1 when the discriminant is positive.
        _c2 = (velocity - _r1 * distance) / (_r2 - _r1);
        _c1 = distance - _c2;
    } else {
        _kind = Kind::under;
        _w = std::sqrt(4.0 * spring.mass * spring.stiffness - spring.damping * spring.damping) /
             (2.0 * spring.mass);
        _r1 = -spring.damping / (2.0 * spring.mass);
        _c1 = distance;
        _c2 = (velocity - _r1 * distance) / _w;
    }
}

double SpringSimulation::x(double t) const {
    switch (_kind) {
    case Kind::critical:
        return _end + (_c1 + _c2 * t) * std::exp(_r1 * t);
    case Kind::over:
        return _end + _c1 * std::exp(_r1 * t) + _c2 * std::exp(_r2 * t);
    case Kind::under:
        return _end + std::exp(_r1 * t) * (_c1 * std::cos(_w * t) + _c2 * std::sin(_w * t));
    }
    return _end;
}

double SpringSimulation::dx(double t) const {
    switch (_kind) {
    case Kind::critical: {
        const double power = std::exp(_r1 * t);
        return _r1 * (_c1 + _c2 * t) * power + _c2 * power;
    }
    case Kind::over:
        return _c1 * _r1 * std::exp(_r1 * t) + _c2 * _r2 * std::exp(_r2 * t);
    case Kind::under: {
        const double power = std::exp(_r1 * t);
        const double cosine = std::cos(_w * t);
        const double sine = std::sin(_w * t);
        return power * (_c2 * _w * cosine - _c1 * _w * sine) +
               _r1 * power * (_c2 * sine + _c1 * cosine);
    }
    }
    return 0.0;
}

bool SpringSimulation::isDone(double t) const {
    // Both tests are needed: a swinging spring passes its end at speed, and it stands still for a
    // moment at each turning point away from the end.
    return std::abs(x(t) - _end) < _distanceTolerance && std::abs(dx(t)) < _velocityTolerance;
}

// `drag` must lie between 0 and 1, both excluded: its logarithm is then negative and the motion
// settles. At 1 the logarithm is zero, and the formulas below divide by it.
FrictionSimulation::FrictionSimulation(double drag, double position, double velocity,
                                       double velocityTolerance)
    : _drag(drag)
    , _logDrag(std::log(drag))
    , _x(position)
    , _v(velocity)
    , _tolerance(velocityTolerance) {}

double FrictionSimulation::x(double t) const {
    // The integral of the decaying velocity; the last term makes x(0) the starting position.
    return _x + _v * std::pow(_drag, t) / _logDrag - _v / _logDrag;
}

double FrictionSimulation::dx(double t) const {
    return _v * std::pow(_drag, t);
}

bool FrictionSimulation::isDone(double t) const {
    return std::abs(dx(t)) < _tolerance;
}

double FrictionSimulation::finalX() const {
    // The limit of `x` once the power has faded to zero. With drag 0.135, a speed of 1000 from 0
    // comes to rest near 499.
    return _x - _v / _logDrag;
}

double FrictionSimulation::timeAtX(double x) const {
    if (x == _x) {
        return 0.0;
    }
    // A target behind the start or beyond the resting point is never reached, and neither is any
    // other point without speed.
    if (_v == 0.0 || (_v > 0 ? (x < _x || x > finalX()) : (x > _x || x < finalX()))) {
        return std::numeric_limits<double>::infinity();
    }
    // Inverts `x`. With drag 0.135 and speed 1000 from 0, position 300 is reached after about 0.46
    // seconds.
    return std::log(_logDrag * (x - _x) / _v + 1.0) / _logDrag;
}

SpringDescription BouncingScrollSimulation::spring() {
    return SpringDescription::withDampingRatio(0.5, 100.0, 1.1);
}

// Ends in one of three forms: a spring alone when starting out of range, friction alone when the
// glide rests in range, or friction followed by a spring. At least one of the two is always set,
// which `active` relies on.
BouncingScrollSimulation::BouncingScrollSimulation(double position, double velocity,
                                                   double minExtent, double maxExtent)
    : _min(minExtent), _max(maxExtent) {
    if (position < _min || position > _max) {
        _spring = std::make_unique<SpringSimulation>(spring(), position,
                                                     position < _min ? _min : _max, velocity);
        return;
    }
    _friction = std::make_unique<FrictionSimulation>(kScrollFriction, position, velocity);
    const double rest = _friction->finalX();
    if (rest <= _max && rest >= _min) {
        return;
    }
    const double edge = rest > _max ? _max : _min;
    _springStart = _friction->timeAtX(edge);
    if (std::isfinite(_springStart)) {
        // The spring starts and ends on the edge, so only the speed left at that moment carries it
        // past and back. A fling from 0 at 1000 with the extent at 300 arrives with about 400.
        _spring =
            std::make_unique<SpringSimulation>(spring(), edge, edge, _friction->dx(_springStart));
    }
}

const Simulation& BouncingScrollSimulation::active(double t) const {
    if (_spring && (!_friction || t >= _springStart)) {
        return *_spring;
    }
    return *_friction;
}

double BouncingScrollSimulation::x(double t) const {
    // The spring counts time from its own start. If it takes over at 0.46, a query for 0.50 asks
    // it for 0.04; a spring without friction before it needs no shift.
    const double offset = _friction && _spring ? _springStart : 0.0;
    return active(t).x(&active(t) == _spring.get() ? t - offset : t);
}

double BouncingScrollSimulation::dx(double t) const {
    const double offset = _friction && _spring ? _springStart : 0.0;
    return active(t).dx(&active(t) == _spring.get() ? t - offset : t);
}

bool BouncingScrollSimulation::isDone(double t) const {
    const double offset = _friction && _spring ? _springStart : 0.0;
    return active(t).isDone(&active(t) == _spring.get() ? t - offset : t);
}

ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity,
                                                   double minExtent, double maxExtent)
    : _friction(kScrollFriction, position, velocity), _min(minExtent), _max(maxExtent) {}

double ClampingScrollSimulation::x(double t) const {
    // The extents must be ordered, as std::clamp requires. A start outside them shows at the
    // nearer extent from the first moment.
    return std::clamp(_friction.x(t), _min, _max);
}

double ClampingScrollSimulation::dx(double t) const {
    const double position = _friction.x(t);
    return position <= _min || position >= _max ? 0.0 : _friction.dx(t);
}

bool ClampingScrollSimulation::isDone(double t) const {
    const double position = _friction.x(t);
    return _friction.isDone(t) || position <= _min || position >= _max;
}

} // namespace vexo
