#pragma once

#include "vexo/src/anim/velocity_tracker.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/gesture_recognizer.h"

#include <functional>
#include <map>
#include <optional>

namespace vexo {

// A primary press released within the touch slop. With `onDoubleTap` set, a tap is reported only
// once it can no longer become a double tap: when the double-tap window has passed since its
// release, or a second press falls too far away. `onTapDown` comes with the press, `onTapCancel`
// when a pressed pointer turns out not to be a tap (it moved, another gesture won).
class TapRecognizer final : public GestureRecognizer {
public:
    std::function<void(QPointF position)> onTapDown;
    std::function<void(QPointF position)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;
    std::function<void(QPointF position)> onDoubleTap;

    ~TapRecognizer() override;

    void handlePointer(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    bool isPointerAllowed(const PointerEvent& event) const override;
    void didAddPointer(const PointerEvent& event) override;

private:
    void reportTap();
    void giveUpPress(int pointer);
    void cancelPress();
    void firstTapTimedOut();
    // The waiting first tap can no longer become a double tap: it is a tap.
    void dropFirstTap();

    std::optional<int> _pointer;
    QPointF _downAt;
    QPointF _upAt;
    bool _won = false;
    bool _released = false;
    bool _second = false;
    // A released tap that waits for a possible second one.
    std::optional<int> _firstPointer;
    QPointF _firstAt;
    bool _firstWon = false;
    bool _firstReportOnWin = false;
    TimerPtr _doubleTapTimer;
};

// A primary press that rests for the long-press time without moving beyond the touch slop, or a
// secondary (right) click, which is a long press at once.
class LongPressRecognizer final : public GestureRecognizer {
public:
    std::function<void(QPointF position)> onLongPressDown;
    std::function<void(QPointF position)> onLongPress;
    std::function<void()> onLongPressUp;
    std::function<void()> onLongPressCancel;

    void handlePointer(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    bool isPointerAllowed(const PointerEvent& event) const override;
    void didAddPointer(const PointerEvent& event) override;

private:
    void recognise();
    void giveUp();
    void reset();

    std::optional<int> _pointer;
    QPointF _downAt;
    bool _won = false;
    bool _deadlinePassed = false;
    bool _recognised = false;
    TimerPtr _timer;
};

enum class DragAxis { vertical, horizontal, free };

// One pointer dragged along an axis: it claims the pointer once it has moved beyond the drag
// slop of its kind along that axis (or at once with `claimOnDown`, still starting only past the
// slop). Deltas and the release velocity are along the axis only. A start reports the position
// of the press and then, as a first update, the whole way moved so far.
class DragRecognizer : public GestureRecognizer {
public:
    explicit DragRecognizer(DragAxis axis = DragAxis::free) : _axis(axis) {}

    std::function<void(QPointF position)> onDown;
    std::function<void(QPointF position)> onStart;
    std::function<void(QPointF delta, QPointF position)> onUpdate;
    std::function<void(QPointF velocity)> onEnd;
    std::function<void()> onCancel;
    bool claimOnDown = false;

    DragAxis axis() const { return _axis; }
    bool isDragging() const { return _started; }

    void handlePointer(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    bool isPointerAllowed(const PointerEvent& event) const override;
    void didAddPointer(const PointerEvent& event) override;
    // Asked for each move before it is used; true gives the pointer up (an axis lock).
    virtual bool vetoMove(const PointerEvent& move, QPointF delta) {
        (void)move;
        (void)delta;
        return false;
    }

private:
    QPointF alongAxis(QPointF delta) const;
    double axisDistance(QPointF delta) const;
    void start();
    void finish(std::optional<QPointF> velocity);
    void giveUp();
    void clear();

    DragAxis _axis;
    std::optional<int> _pointer;
    PointerKind _kind = PointerKind::mouse;
    QPointF _downAt;
    QPointF _last;
    QPointF _pending;
    bool _won = false;
    bool _started = false;
    VelocityTracker _velocity;
};

struct ScaleStartDetails {
    QPointF focalPoint;
    int pointerCount = 0;
};

struct ScaleUpdateDetails {
    QPointF focalPoint;
    // Movement of the focal point since the previous update (zero after the pointers changed).
    QPointF focalPointDelta;
    // Since the gesture's start; a pointer that joins or leaves carries the values on.
    double scale = 1.0;
    double rotation = 0.0;
    int pointerCount = 0;
};

struct ScaleEndDetails {
    QPointF velocity;
    int pointerCount = 0;
};

// Pointers that move, spread or turn together: a pan with one pointer, a pinch with two or
// more, a touchpad pinch or two-finger scroll (one pan-zoom pointer that counts as two), or
// Ctrl+wheel (a pan-zoom about the cursor). Claims once the focal point moved beyond twice the
// drag slop, the spread changed beyond the slop, or a pan-zoom scaled or turned.
class ScaleRecognizer final : public GestureRecognizer {
public:
    std::function<void(const ScaleStartDetails&)> onStart;
    std::function<void(const ScaleUpdateDetails&)> onUpdate;
    std::function<void(const ScaleEndDetails&)> onEnd;

    bool isActive() const { return _started; }
    int pointerCount() const;

    void handlePointer(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    bool isPointerAllowed(const PointerEvent& event) const override;
    void didAddPointer(const PointerEvent& event) override;

private:
    struct PanZoom {
        QPointF start;
        QPointF pan;
        double scale = 1.0;
        double rotation = 0.0;
        double scaleAtBase = 1.0;
        double rotationAtBase = 0.0;
    };

    QPointF focalPoint() const;
    double span(QPointF focal) const;
    std::optional<double> lineAngle() const;
    double currentScale() const;
    double currentRotation() const;
    // Adds or removes pointers; what has been reported so far becomes the base of what follows,
    // so the gesture goes on without a jump.
    void changePointers(const std::function<void()>& mutate);
    void update(std::chrono::microseconds time);
    void removePointer(int pointer, std::chrono::microseconds time);
    bool claimable() const;

    std::map<int, QPointF> _points;
    std::map<int, PanZoom> _panZooms;
    PointerKind _kind = PointerKind::mouse;
    bool _won = false;
    bool _started = false;
    QPointF _initialFocal;
    QPointF _lastFocal;
    double _initialSpan = 0;
    std::optional<double> _initialLine;
    double _baseScale = 1.0;
    double _baseRotation = 0.0;
    VelocityTracker _velocity;
};

} // namespace vexo
