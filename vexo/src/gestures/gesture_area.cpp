/*
 * Keeps an area's place in its host's list, where later means higher, and the recognizers it
 * offers. The recognizers are held as plain pointers and not owned, so each must be removed before
 * it is destroyed. The host may be gone first, hence the checks.
 */
#include "vexo/src/gestures/gesture_area.h"

#include "vexo/src/gestures/gesture_host.h"

#include <algorithm>

namespace vexo {

GestureArea::GestureArea(QWidget& widget, Behavior behavior)
    : behavior(behavior), _widget(&widget), _host(&GestureHost::of(widget)) {
    _host->_areas.push_back(this);
}

GestureArea::~GestureArea() {
    if (_host) {
        std::erase(_host->_areas, this);
    }
}

void GestureArea::add(GestureRecognizer& recognizer) {
    if (std::find(_recognizers.begin(), _recognizers.end(), &recognizer) == _recognizers.end()) {
        _recognizers.push_back(&recognizer);
    }
}

void GestureArea::remove(GestureRecognizer& recognizer) {
    std::erase(_recognizers, &recognizer);
}

void GestureArea::raise() {
    if (_host) {
        std::erase(_host->_areas, this);
        _host->_areas.push_back(this);
    }
}

bool GestureArea::contains(QPointF position) const {
    if (!enabled || !_widget) {
        return false;
    }
    // A set hitTest replaces the bounds check altogether.
    if (hitTest) {
        return hitTest(position);
    }
    return QRectF(QPointF(), _widget->size()).contains(position);
}

void GestureArea::handlePointer(const PointerEvent& event) {
    if (onPointer) {
        onPointer(event);
    }
}

} // namespace vexo
