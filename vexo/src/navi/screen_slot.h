#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/navi/back_gesture.h"
#include "vexo/src/navi/screen.h"

#include <QRect>
#include <QSize>

class QWidget;

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

// Lets a shell position the entry of a screen it hosts, for example inside its detail pane:
// given the screen and the stack's whole area, the entry's rectangle, or nothing for the whole
// area.
using PlaceFunction = std::function<std::optional<QRect>(const Screen& screen, const QRect& area)>;
// Lets a shell mark the entry widget of a screen it hosts (for example as standing in its
// detail pane), so that the content can read it from its ancestors.
using DressFunction = std::function<void(const Screen& screen, QWidget& entry)>;

// One displayed screen of a screen stack: the screen, its animation (1.0 fully shown, 0.0 gone)
// and the state of its back gesture. The stack owns it together with the entry's widget.
class ScreenSlot {
public:
    ScreenSlot(ScreenPtr screen, std::chrono::milliseconds duration, double value);
    ScreenSlot(const ScreenSlot&) = delete;
    ScreenSlot& operator=(const ScreenSlot&) = delete;

    const ScreenPtr& screen() const { return _screen; }
    void setScreen(ScreenPtr screen) { _screen = std::move(screen); }

    AnimationController& controller() { return _controller; }
    const AnimationController& controller() const { return _controller; }

    const BackGesturePtr& gesture() const { return _gesture; }
    void setGesture(BackGesturePtr gesture) { _gesture = std::move(gesture); }

    // The animation a transition uses: `curve` over the controller's value, or while a back
    // gesture is involved, the gesture's displayed value.
    double curved(const Curve& curve) const;
    bool isReversing() const { return _controller.status() == AnimationStatus::reverse; }

    // The size of the stack the entry lives in (the media size for responsive transitions).
    QSize area() const { return _area; }
    void setArea(QSize area) { _area = area; }

    bool removing() const { return _removing; }
    void setRemoving() { _removing = true; }
    bool hidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    // For an entry laid out beside its shell's content: the entry it stands beside.
    ScreenSlot* anchor() const { return _anchor; }
    void setAnchor(ScreenSlot* anchor) { _anchor = anchor; }
    const PlaceFunction& place() const { return _place; }
    void setPlace(PlaceFunction place) { _place = std::move(place); }
    const DressFunction& dress() const { return _dress; }
    void setDress(DressFunction dress) { _dress = std::move(dress); }

    // Not removing, not hidden and not beside another entry.
    bool covers() const { return !_removing && !_hidden && !_anchor; }

private:
    ScreenPtr _screen;
    AnimationController _controller;
    BackGesturePtr _gesture;
    QSize _area;
    bool _removing = false;
    bool _hidden = false;
    ScreenSlot* _anchor = nullptr;
    PlaceFunction _place;
    DressFunction _dress;
};

} // namespace vexo
