#pragma once

#include "vexo/src/anim/simulation.h"

#include <memory>

namespace vexo {

class ScrollPosition;

// How a scrollable answers the user: how a drag moves it, what happens at its extents and how
// it glides after a fling. Physics form a chain: a rule a physics does not change is its
// parent's, and without a parent the plain rule (the drag moves it one to one, nothing stops
// it, no glide).
class ScrollPhysics {
public:
    explicit ScrollPhysics(std::shared_ptr<const ScrollPhysics> parent = {})
        : _parent(std::move(parent)) {}
    virtual ~ScrollPhysics() = default;

    // This physics on top of `ancestor` (kept below this one's own parent).
    virtual std::shared_ptr<const ScrollPhysics>
    applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const = 0;

    // How far a drag of `offset` moves the content.
    virtual double applyPhysicsToUserOffset(const ScrollPosition& position, double offset) const;
    // How much of a move to `value` is refused at the extents (0: all of it is allowed).
    virtual double applyBoundaryConditions(const ScrollPosition& position, double value) const;
    // The glide after a release at `velocity` (pixels per second along the scroll offset), or
    // none when the content stays where it is.
    virtual std::unique_ptr<Simulation> createBallisticSimulation(const ScrollPosition& position,
                                                                  double velocity) const;

    // Slower releases do not glide; faster ones glide at this speed.
    static constexpr double kMinFlingVelocity = 50.0;
    static constexpr double kMaxFlingVelocity = 8000.0;

protected:
    std::shared_ptr<const ScrollPhysics>
    buildParent(std::shared_ptr<const ScrollPhysics> ancestor) const;
    const ScrollPhysics* parent() const { return _parent.get(); }

private:
    std::shared_ptr<const ScrollPhysics> _parent;
};

// Elastic overscroll: a drag past an extent moves the content less and less, and a release
// there springs back.
class BouncingScrollPhysics final : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;

    std::shared_ptr<const ScrollPhysics>
    applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override;
    double applyPhysicsToUserOffset(const ScrollPosition& position, double offset) const override;
    double applyBoundaryConditions(const ScrollPosition& position, double value) const override;
    std::unique_ptr<Simulation> createBallisticSimulation(const ScrollPosition& position,
                                                          double velocity) const override;
};

// No overscroll: the content stops at its extents.
class ClampingScrollPhysics final : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;

    std::shared_ptr<const ScrollPhysics>
    applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override;
    double applyBoundaryConditions(const ScrollPosition& position, double value) const override;
    std::unique_ptr<Simulation> createBallisticSimulation(const ScrollPosition& position,
                                                          double velocity) const override;
};

} // namespace vexo
