#pragma once

#include "vexo/src/core/timers.h"
#include "vexo/src/gestures/pointer_event.h"

#include <QObject>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QMouseEvent;
class QNativeGestureEvent;
class QTouchEvent;
class QWheelEvent;

namespace vexo {

class GestureArea;

// Turns one widget's input into pointers for its gesture areas; made by the first area.
//
// The widget's mouse, touch, touchpad (native zoom, rotate and pan gestures) and wheel input
// becomes pointers:
// - each pressed mouse button is one pointer; a right click is a secondary pointer, which a
//   long-press recogniser takes as a long press;
// - each finger on a touch screen is one pointer;
// - a touchpad pinch, turn or two-finger scroll is one pan-zoom pointer, which a scale
//   recogniser counts as two (a pinch) and everyone else as one;
// - Ctrl+wheel is a pan-zoom pointer about the cursor: each notch scales by 1.1 (or 1/1.1),
//   and the gesture ends 200 ms after the last notch, or at once when a mouse button goes down;
// - a plain wheel notch is no pointer: it goes to `onScroll` of the topmost area under the
//   cursor that has one.
class GestureHost final : public QObject {
public:
    static GestureHost& of(QWidget& widget);
    static GestureHost* find(const QWidget& widget);
    ~GestureHost() override;

    // How long a Ctrl+wheel or touchpad scroll gesture lasts after its last event.
    static constexpr std::chrono::milliseconds kWheelGestureEnd{200};
    static constexpr double kWheelNotchScale = 1.1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GestureArea;
    struct WheelGesture {
        int pointer = 0;
        PointerKind kind = PointerKind::mouse;
        QPointF start;
        QPointF startGlobal;
        QPointF pan;
        double scale = 1.0;
        double rotation = 0.0;
        // Ends 200 ms after its last event (Ctrl+wheel, scrolls and pinches without phases).
        bool endsByItself = false;
        TimerPtr end;
    };

    explicit GestureHost(QWidget& widget);
    // Where a point of the widget lies in its window: the coordinates pointers are followed in
    // (the screen's, as Qt reports them, disagree between event kinds in some cases).
    QPointF inWindow(QPointF local) const { return _widget.mapTo(_widget.window(), local); }

    // Offers a pointer's start to every area under it; whether anyone took it.
    bool startPointer(const PointerEvent& event);
    bool mousePress(QMouseEvent& event);
    bool mouseMove(QMouseEvent& event);
    bool mouseRelease(QMouseEvent& event);
    bool touch(QTouchEvent& event);
    bool wheel(QWheelEvent& event);
    bool nativeGesture(QNativeGestureEvent& event);
    bool startWheelGesture(std::optional<WheelGesture>& slot, PointerKind kind, QPointF at,
                           QPointF global, bool endsByItself);
    void updateWheelGesture(std::optional<WheelGesture>& slot);
    void endWheelGesture(std::optional<WheelGesture>& slot);
    void cancelAll();

    QWidget& _widget;
    std::vector<GestureArea*> _areas; // bottom first
    std::map<int, int> _mouse;        // Qt button -> pointer
    std::map<int, int> _touch;        // touch point id -> pointer
    std::optional<WheelGesture> _ctrlWheel;
    std::optional<WheelGesture> _touchpadScroll;
    std::optional<WheelGesture> _native;
};

// A fresh id for a pointer that goes down: ids are never reused, so a pointer's contest is
// its own even when the last one is still being decided.
int newPointerId();

} // namespace vexo
