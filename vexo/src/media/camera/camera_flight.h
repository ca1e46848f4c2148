#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/curves.h"

#include <QRectF>

#include <optional>

namespace vexo {

// The camera cell's corner radius, which the flying preview loses on its way to the page.
inline constexpr double kCameraCellRadius = 8;

// One frame of the flight between the picker's camera cell and the camera page's preview slot.
struct CameraFlightFrame {
    // Where the flying preview is and its corner radius.
    QRectF preview;
    double cornerRadius = 0;
    // The page's frame and controls and the preview's corner brackets fade in with the flight;
    // the cell's camera icon fades out.
    double pageOpacity = 0;
    double cellIconOpacity = 1;
};

// The frame at progress `t` (0 at the cell `from`, 1 at the slot `to`, in one coordinate space).
CameraFlightFrame cameraFlightFrame(const QRectF& from, const QRectF& to, double t);

// The flight's easing: ease-out cubic on the way in and its flipped form on the way back, so
// that both ways start fast and end slowly. A run keeps the curve it started with until the route
// comes to rest, so a close that interrupts the opening goes on from where the preview is.
class CameraFlightCurve {
public:
    // The curve for a step of the route's animation in `status`.
    Curve curveFor(AnimationStatus status);

private:
    std::optional<AnimationStatus> _direction;
};

} // namespace vexo
