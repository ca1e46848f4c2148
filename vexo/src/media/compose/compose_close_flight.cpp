/*
 * Computes each frame of the flight from the route's value: rectAt() asks for the target and
 * remembers its last non-empty rectangle, which pictureOpacity() then reads, so rectAt() has to
 * run first in a frame.
 */
#include "vexo/src/media/compose/compose_close_flight.h"

#include "vexo/src/anim/named_curves.h"

#include <algorithm>
#include <utility>

namespace vexo {
namespace {

double shownFraction(double routeValue) {
    return std::clamp(routeValue, 0.0, 1.0);
}

double between(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

ComposeCloseFlight::ComposeCloseFlight(QRectF from, Target target)
    : _from(from), _target(std::move(target)) {}

QRectF ComposeCloseFlight::rectAt(double routeValue) {
    if (_target) {
        if (auto now = _target(); now && !now->isEmpty()) {
            _lastTarget = now;
        }
    }
    if (!_lastTarget) {
        return _from;
    }
    // Closing runs the route from 1 to 0, so t runs from 0 to 1. At an eased t of 0.25, a left
    // edge going from 0 to 200 stands at 50.
    const double t = Curves::easeInOut(1.0 - shownFraction(routeValue));
    const QRectF& to = *_lastTarget;
    return QRectF(
        QPointF(between(_from.left(), to.left(), t), between(_from.top(), to.top(), t)),
        QPointF(between(_from.right(), to.right(), t), between(_from.bottom(), to.bottom(), t)));
}

double ComposeCloseFlight::pictureOpacity(double routeValue) const {
    return _lastTarget ? 1.0 : shownFraction(routeValue);
}

double ComposeCloseFlight::backdropOpacity(double routeValue) {
    return shownFraction(routeValue);
}

} // namespace vexo
