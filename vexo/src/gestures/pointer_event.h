#pragma once

#include <QPointF>

#include <chrono>

namespace vexo {

// Where a pointer comes from. A touchpad pointer is a pinch or a two-finger scroll (one pan-zoom
// pointer); a mouse pointer is one pressed button.
enum class PointerKind { mouse, touch, touchpad };

// What happened to a pointer. A pan-zoom pointer (touchpad pinch or two-finger scroll, or
// Ctrl+wheel) starts, updates and ends instead of going down, moving and going up: it carries
// the pan, scale and rotation accumulated since its start rather than a moving position.
enum class PointerPhase { down, move, up, cancel, panZoomStart, panZoomUpdate, panZoomEnd };

// Buttons of a mouse pointer; touch and touchpad pointers are primary.
enum PointerButtons : int { kPrimaryButton = 1, kSecondaryButton = 2 };

// How far a pointer may move before a tap or a long press fails, and before a touch drag starts.
inline constexpr double kTouchSlop = 18.0;
// A mouse drag starts after one pixel.
inline constexpr double kPreciseSlop = 1.0;
// The longest pause between the release of a tap and the press of a second one for the two to
// make a double tap, and how far apart the two may be.
inline constexpr std::chrono::milliseconds kDoubleTapTimeout{300};
inline constexpr double kDoubleTapSlop = 100.0;
// How long a pointer rests before it is a long press.
inline constexpr std::chrono::milliseconds kLongPressTimeout{500};

// The distance a drag must cover before it starts: one pixel for a mouse, the touch slop for a
// finger or a touchpad.
inline double dragSlopFor(PointerKind kind) {
    return kind == PointerKind::mouse ? kPreciseSlop : kTouchSlop;
}

// One event of one pointer, in the coordinates of whoever receives it (`position`) and of the
// window (`global`); a receiver's coordinates are fixed when the pointer goes down, so deltas
// stay consistent while the receiver moves.
struct PointerEvent {
    PointerPhase phase = PointerPhase::down;
    int pointer = 0;
    PointerKind kind = PointerKind::mouse;
    int buttons = kPrimaryButton;
    QPointF position;
    QPointF global;
    // Monotonic time of the event (the process clock's).
    std::chrono::microseconds time{0};
    // Pan-zoom pointers only: the pan, scale and clockwise rotation (radians) since the start.
    QPointF pan;
    double scale = 1.0;
    double rotation = 0.0;

    bool isPanZoom() const {
        return phase == PointerPhase::panZoomStart || phase == PointerPhase::panZoomUpdate ||
               phase == PointerPhase::panZoomEnd;
    }
    bool isStart() const {
        return phase == PointerPhase::down || phase == PointerPhase::panZoomStart;
    }
    bool isEnd() const {
        return phase == PointerPhase::up || phase == PointerPhase::cancel ||
               phase == PointerPhase::panZoomEnd;
    }
};

} // namespace vexo
