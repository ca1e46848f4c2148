#pragma once

#include <memory>

namespace vexo {

// A motion in one dimension over time: position and velocity at `t` seconds after its start,
// and whether it has come to rest by then.
class Simulation {
public:
    virtual ~Simulation() = default;
    virtual double x(double t) const = 0;
    virtual double dx(double t) const = 0;
    virtual bool isDone(double t) const = 0;
};

// Mass, stiffness and damping of a spring.
struct SpringDescription {
    double mass = 1.0;
    double stiffness = 100.0;
    double damping = 10.0;

    // The damping that gives `ratio` times critical damping.
    static SpringDescription withDampingRatio(double mass, double stiffness, double ratio);
};

// A damped spring from `start` to `end`, starting with `velocity` (units per second); the
// closed-form solution for each of the three damping regimes. Done once both the distance to
// `end` and the speed are within the tolerances.
class SpringSimulation final : public Simulation {
public:
    SpringSimulation(SpringDescription spring, double start, double end, double velocity,
                     double distanceTolerance = 1e-3, double velocityTolerance = 1e-3);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;

private:
    double _end;
    double _distanceTolerance;
    double _velocityTolerance;
    enum class Kind { critical, over, under } _kind;
    double _r1 = 0, _r2 = 0, _w = 0, _c1 = 0, _c2 = 0;
};

// Motion slowed by friction: the velocity falls by the factor `drag` every second.
class FrictionSimulation final : public Simulation {
public:
    FrictionSimulation(double drag, double position, double velocity,
                       double velocityTolerance = 10.0);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;
    // The position where the motion comes to rest.
    double finalX() const;
    // When the motion reaches `x`, or infinity when it never does.
    double timeAtX(double x) const;

private:
    double _drag;
    double _logDrag;
    double _x;
    double _v;
    double _tolerance;
};

// A fling that glides with friction and, past either extent, springs back to that extent;
// starting out of range it springs back at once.
class BouncingScrollSimulation final : public Simulation {
public:
    BouncingScrollSimulation(double position, double velocity, double minExtent, double maxExtent);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;

    static SpringDescription spring();

private:
    const Simulation& active(double t) const;

    double _min;
    double _max;
    std::unique_ptr<FrictionSimulation> _friction;
    std::unique_ptr<SpringSimulation> _spring;
    double _springStart = 0; // seconds after the start at which the spring takes over
};

// A fling that glides with friction and stops dead at either extent.
class ClampingScrollSimulation final : public Simulation {
public:
    ClampingScrollSimulation(double position, double velocity, double minExtent, double maxExtent);

    double x(double t) const override;
    double dx(double t) const override;
    bool isDone(double t) const override;

private:
    FrictionSimulation _friction;
    double _min;
    double _max;
};

} // namespace vexo
