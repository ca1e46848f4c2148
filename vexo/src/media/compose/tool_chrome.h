#pragma once

#include "vexo/src/core/emitter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo {

class ScreenSlot;

// The route animation of a tool screen as its chrome and its layers follow it: 0 while the
// screen is gone, 1 once it is fully shown; a back gesture drives it directly. Without a route
// (a tool shown outside a router) it stays at 1.
class ToolTransition : public ValueEmitter<double> {
public:
    ToolTransition() : ValueEmitter<double>(1.0) {}
    // Takes the value the route shows in this frame.
    void follow(const ScreenSlot& slot);
};

// The chrome of a tool (its controls along the bottom) as it comes and goes with the screen:
// with v the route's value through ease-in-out, shown at opacity v, moved down by (1 − v) × 30
// and scaled by 0.9 × v + 0.1 about its bottom centre. While the route moves the controls are
// painted from a picture of them; once it rests they are themselves again.
class AnimatedToolChrome final : public QWidget {
public:
    struct Pose {
        double opacity = 1;
        double drop = 0;
        double scale = 1;
    };
    static Pose poseAt(double routeValue);

    AnimatedToolChrome(ToolTransition& transition, QWidget* parent);
    ~AnimatedToolChrome() override;

    // The controls; they fill this widget.
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }
    QSize sizeHint() const override;
    // The pose painted now.
    Pose pose() const { return poseAt(_transition ? _transition->value() : 1.0); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    ToolTransition* _transition;
    std::optional<ListenerId> _listener;
    QPointer<QWidget> _child;
    QImage _picture;
    bool _grabbing = false;
};

} // namespace vexo
