/*
 * Answers a scroll position's three questions: how far a drag moves it, how much of a move is
 * refused, and which simulation follows a release. The base class passes each question down the
 * parent chain, while the bouncing and clamping classes answer for themselves where they override.
 * The methods change nothing; they read the offset, extents and viewport from the position they
 * are given.
 */
#include "vexo/src/anim/scroll_physics.h"

#include "vexo/src/anim/scroll_position.h"

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

double clampVelocity(double velocity) {
    return std::clamp(velocity, -ScrollPhysics::kMaxFlingVelocity,
                      ScrollPhysics::kMaxFlingVelocity);
}

// Both comparisons are strict, so an offset exactly at an extent is in range.
bool outOfRange(const ScrollPosition& position) {
    return position.pixels() < position.minScrollExtent() ||
           position.pixels() > position.maxScrollExtent();
}

} // namespace

// Rebuilds the chain from its far end, so the ancestor lands below the last link: A with parent B,
// applied to C, becomes A over B over C. The applyTo overrides here create new objects and leave
// the old chain unchanged.
std::shared_ptr<const ScrollPhysics>
ScrollPhysics::buildParent(std::shared_ptr<const ScrollPhysics> ancestor) const {
    if (!_parent) {
        return ancestor;
    }
    return _parent->applyTo(std::move(ancestor));
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollPosition& position,
                                               double offset) const {
    return _parent ? _parent->applyPhysicsToUserOffset(position, offset) : offset;
}

double ScrollPhysics::applyBoundaryConditions(const ScrollPosition& position, double value) const {
    return _parent ? _parent->applyBoundaryConditions(position, value) : 0.0;
}

std::unique_ptr<Simulation> ScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                                                     double velocity) const {
    return _parent ? _parent->createBallisticSimulation(position, velocity) : nullptr;
}

std::shared_ptr<const ScrollPhysics>
BouncingScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
    return std::make_shared<BouncingScrollPhysics>(buildParent(std::move(ancestor)));
}

double BouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollPosition& position,
                                                       double offset) const {
    if (!outOfRange(position)) {
        return offset;
    }
    // The further past the extent, the more the content resists being pulled on.
    const double overscrollPast = std::max(position.minScrollExtent() - position.pixels(), 0.0) +
                                  std::max(position.pixels() - position.maxScrollExtent(), 0.0);
    // At least 1, so a viewport without a size does not cause a division by zero.
    const double dimension = std::max(position.viewportDimension(), 1.0);
    // A positive offset lowers the pixels, so below the minimum a negative offset leads back into
    // range, and above the maximum a positive one does.
    const bool easing = (position.pixels() < position.minScrollExtent() && offset < 0) ||
                        (position.pixels() > position.maxScrollExtent() && offset > 0);
    // Pulling back always uses friction 0.52. Pulling on from 100 pixels past in a viewport of 400
    // gives fraction 0.25 and friction 0.52 * 0.5625 = 0.2925, so a drag of 10 moves 2.925. A full
    // viewport past, nothing moves.
    const double fraction = easing ? 0.0 : std::min(overscrollPast / dimension, 1.0);
    const double friction = 0.52 * std::pow(1.0 - fraction, 2);
    return offset * friction;
}

// Refuses nothing and does not ask the parent, so a clamping parent cannot stop the overscroll.
double BouncingScrollPhysics::applyBoundaryConditions(const ScrollPosition&, double) const {
    return 0.0;
}

std::unique_ptr<Simulation>
BouncingScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                                 double velocity) const {
    // Out of range, even a release at zero velocity needs a simulation to bring the content back.
    if (std::abs(velocity) >= kMinFlingVelocity || outOfRange(position)) {
        return std::make_unique<BouncingScrollSimulation>(
            position.pixels(), clampVelocity(velocity), position.minScrollExtent(),
            position.maxScrollExtent());
    }
    return nullptr;
}

std::shared_ptr<const ScrollPhysics>
ClampingScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
    return std::make_shared<ClampingScrollPhysics>(buildParent(std::move(ancestor)));
}

double ClampingScrollPhysics::applyBoundaryConditions(const ScrollPosition& position,
                                                      double value) const {
    // With a maximum of 500, a move to 530 has 30 refused and ends at 500; below the minimum the
    // refused part is negative.
    if (value < position.minScrollExtent()) {
        return value - position.minScrollExtent();
    }
    if (value > position.maxScrollExtent()) {
        return value - position.maxScrollExtent();
    }
    return 0.0;
}

std::unique_ptr<Simulation>
ClampingScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                                 double velocity) const {
    // The offset can be outside without a drag, for example after the extents shrank. The spring
    // then leads to the nearest extent and ignores the release velocity.
    if (outOfRange(position)) {
        return std::make_unique<SpringSimulation>(
            BouncingScrollSimulation::spring(), position.pixels(),
            std::clamp(position.pixels(), position.minScrollExtent(), position.maxScrollExtent()),
            0.0);
    }
    // A fling pushing outward at an extent has nowhere to go, while one pointing inward from the
    // same place still glides.
    if (std::abs(velocity) < kMinFlingVelocity ||
        (velocity > 0 && position.pixels() >= position.maxScrollExtent()) ||
        (velocity < 0 && position.pixels() <= position.minScrollExtent())) {
        return nullptr;
    }
    return std::make_unique<ClampingScrollSimulation>(position.pixels(), clampVelocity(velocity),
                                                      position.minScrollExtent(),
                                                      position.maxScrollExtent());
}

} // namespace vexo
