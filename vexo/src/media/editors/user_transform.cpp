/*
 * Turns an image's placement into Qt matrices and gives it field-by-field arithmetic. linear()
 * merges the settled and in-gesture values into one turn and one scale, and matrix() adds the
 * offset. Both take their sine and cosine through snapUnit, which keeps quarter turns exact.
 */
#include "vexo/src/media/editors/user_transform.h"

#include <cmath>

namespace vexo {

namespace {

// The library sine of -π/2 is exactly -1 but its cosine is 6e-17; such dust turns into 0 or ±1.
double snapUnit(double value) {
    constexpr double kDust = 1e-12;
    if (std::abs(value) < kDust) {
        return 0.0;
    }
    if (std::abs(std::abs(value) - 1.0) < kDust) {
        return std::copysign(1.0, value);
    }
    return value;
}

} // namespace

double exactSin(double radians) {
    return snapUnit(std::sin(radians));
}
double exactCos(double radians) {
    return snapUnit(std::cos(radians));
}

namespace {

// A plane turn, clockwise on screen (y down). Row-vector form: x' = c·x − s·y, y' = s·x + c·y.
QTransform exactRotation(double radians) {
    const double s = exactSin(radians);
    const double c = exactCos(radians);
    return QTransform(c, s, -s, c, 0, 0);
}

} // namespace

QTransform UserTransform::linear() const {
    const double total = effectiveScale();
    // Qt multiplies row vectors, so the left factor acts first. With flip -1, scale 2 and a
    // quarter turn, (0, 1) turns to (-1, 0) and then becomes (2, 0).
    return exactRotation(totalRotation()) * QTransform::fromScale(flip * total, total);
}

QTransform UserTransform::matrix() const {
    // The offset comes last, so neither scale nor turn affects it.
    return linear() * QTransform::fromTranslate(translation.x(), translation.y());
}

UserTransform UserTransform::operator+(const UserTransform& other) const {
    // The values follow the fields' declaration order; a reordered struct would still compile and
    // mix up the doubles.
    return {translation + other.translation,
            scale + other.scale,
            rotation + other.rotation,
            flip + other.flip,
            gestureRotation + other.gestureRotation,
            gestureScale + other.gestureScale};
}

UserTransform UserTransform::operator-(const UserTransform& other) const {
    return {translation - other.translation,
            scale - other.scale,
            rotation - other.rotation,
            flip - other.flip,
            gestureRotation - other.gestureRotation,
            gestureScale - other.gestureScale};
}

// Nothing is normalised, so a multiple makes sense as part of a blend: halfway from flip 1 to -1,
// 1 + (-1 - 1) * 0.5 gives 0 and the image has no width.
UserTransform UserTransform::operator*(double factor) const {
    return {translation * factor, scale * factor,           rotation * factor,
            flip * factor,        gestureRotation * factor, gestureScale * factor};
}

bool UserTransform::operator==(const UserTransform& o) const {
    return translation.x() == o.translation.x() && translation.y() == o.translation.y() &&
           scale == o.scale && rotation == o.rotation && flip == o.flip &&
           gestureRotation == o.gestureRotation && gestureScale == o.gestureScale;
}

} // namespace vexo
