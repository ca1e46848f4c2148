/*
 * Turns a progress value into the rectangle, corner radius and opacities of one flight frame, and
 * picks an easing curve by the direction in which the run began.
 */
#include "vexo/src/media/camera/camera_flight.h"

#include "vexo/src/anim/named_curves.h"

#include <algorithm>

namespace vexo {
namespace {

// Exactly `a` at 0 and exactly `b` at 1, so the flight lands on its ends to the pixel.
double lerp(double a, double b, double t) {
    return a * (1 - t) + b * t;
}

} // namespace

CameraFlightFrame cameraFlightFrame(const QRectF& from, const QRectF& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    CameraFlightFrame frame;
    frame.preview =
        QRectF(QPointF(lerp(from.left(), to.left(), t), lerp(from.top(), to.top(), t)),
               QSizeF(lerp(from.width(), to.width(), t), lerp(from.height(), to.height(), t)));
    // With the cell's radius of 8, a quarter of the way along gives 8 * 0.75 = 6.
    frame.cornerRadius = kCameraCellRadius * (1 - t);
    frame.pageOpacity = t;
    frame.cellIconOpacity = 1 - t;
    return frame;
}

Curve CameraFlightCurve::curveFor(AnimationStatus status) {
    if (status == AnimationStatus::dismissed || status == AnimationStatus::completed) {
        _direction.reset();
    } else if (!_direction) {
        _direction = status;
    }
    if (_direction == AnimationStatus::reverse) {
        // While `value` falls from 1, `1 - value` climbs from 0, so the way back also meets the
        // steep start of the ease-out first.
        return [](double value) { return 1 - Curves::easeOutCubic(1 - value); };
    }
    return [](double value) { return Curves::easeOutCubic(value); };
}

} // namespace vexo
