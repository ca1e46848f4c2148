#pragma once

#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

// A vertical scrollable. Every pointer drags its content (the mouse too), a mouse wheel step
// plays a short scroll to where the step leads, and a touchpad's phased scroll is a drag whose
// end flings. It shows one content widget at the position's offset; subclasses lay out content
// of their own in `layoutContent`.
//
// The position comes from the controller when one is given (and is attached to it while the
// view lives), else the view makes its own.
class ScrollView : public QWidget {
public:
    // What the view saw of a pointer after it handled it itself: others that follow the same
    // drag (a sheet around the list) listen here.
    enum class PointerPhase { down, move, up, cancel };
    using PointerListener = std::function<void(PointerPhase phase, QPointF globalPosition)>;

    explicit ScrollView(QWidget* parent = nullptr, ScrollController* controller = nullptr,
                        std::shared_ptr<const ScrollPhysics> physics = {});
    ~ScrollView() override;

    ScrollPosition& position() const { return *_position; }
    ScrollController* controller() const { return _controller; }

    // The content widget (the view takes it); laid out at the view's width and its own height
    // for that width.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    Unsubscribe listenToPointer(PointerListener listener);

    // Lays the content out again now (not again while a layout runs).
    void relayout();

    static constexpr double kWheelNotch = 120.0;
    // How far one wheel notch scrolls.
    static constexpr double kWheelStep = 80.0;

protected:
    virtual void layoutContent();

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tellPointer(PointerPhase phase, QPointF globalPosition);
    void touchpadScroll(QWheelEvent* event, double delta);

    ScrollController* _controller;
    std::unique_ptr<ScrollPosition> _position;
    QPointer<QWidget> _content;
    DragGesture _gesture;
    std::unique_ptr<ScrollDrag> _drag;
    // A touchpad scroll in progress: its drag and how its fingers moved.
    std::unique_ptr<ScrollDrag> _touchpadDrag;
    VelocityTracker _touchpadVelocity;
    double _touchpadTravel = 0.0;
    std::vector<std::shared_ptr<PointerListener>> _pointerListeners;
    bool _layingOut = false;
};

} // namespace vexo
