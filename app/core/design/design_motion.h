#pragma once

#include "app/core/design/curves.h"
#include "vexo/src/core/emitter.h"

#include <chrono>

namespace tovik {

// One motion token: a duration and a curve. Components read the duration only through
// `duration()`, which is zero under reduced motion.
class MotionToken {
public:
    MotionToken(const class DesignMotion& owner, std::chrono::milliseconds duration, Curve curve)
        : _owner(&owner), _duration(duration), _curve(std::move(curve)) {}

    std::chrono::milliseconds duration() const;
    std::chrono::milliseconds nominalDuration() const { return _duration; }
    double curve(double t) const { return _curve(t); }

private:
    const DesignMotion* _owner;
    std::chrono::milliseconds _duration;
    Curve _curve;
};

// A critically damped or general mass-spring-damper used to settle panels.
struct SpringDescription {
    double mass;
    double stiffness;
    double damping;
};

// The motion tokens and the reduced-motion flag. Notifies when the flag changes.
class DesignMotion : public vexo::Emitter {
public:
    DesignMotion();

    const MotionToken hover;
    const MotionToken state;
    const MotionToken push;
    const MotionToken sheet;
    const MotionToken fade;
    const MotionToken banner;
    const MotionToken scroll;
    const MotionToken shimmer;
    const MotionToken shake;

    // The located-message flash; unaffected by reduced motion.
    static constexpr std::chrono::milliseconds kHighlightHold{1500};
    static constexpr std::chrono::milliseconds kHighlightFade{200};

    static constexpr SpringDescription kEmojiPanelSettleSpring{1.0, 503.5512449535385,
                                                               44.87989505128275};

    bool reducedMotion() const { return _reducedMotion; }
    // The desktop reports no accessibility motion setting; the appearance code may set it.
    void setReducedMotion(bool reduced);

private:
    bool _reducedMotion = false;
};

DesignMotion& motion();

} // namespace tovik
