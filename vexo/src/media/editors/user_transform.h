#pragma once

#include <QPointF>
#include <QTransform>

namespace vexo {

// Where an edited image sits in its frame: an offset of its centre from the frame centre, a
// scale, a turn (radians, clockwise on screen) and a mirror, plus the scale and turn of a
// two-finger gesture still in progress. A value: sums, differences and multiples work on every
// field (the mirror too), so an animator moves all of them together under its curve.
struct UserTransform {
    QPointF translation;
    double scale = 1.0;
    double rotation = 0.0;
    // +1, or -1 to mirror the image left to right in its own axes before it turns.
    double flip = 1.0;
    double gestureRotation = 0.0;
    double gestureScale = 1.0;

    double totalRotation() const { return rotation + gestureRotation; }
    double effectiveScale() const { return scale * gestureScale; }

    // Translate · Scale(flip × scale × gestureScale, scale × gestureScale) · Rotate(total turn),
    // about the origin: a point relative to the image centre lands relative to the frame centre.
    QTransform matrix() const;
    // The same without the translation.
    QTransform linear() const;

    UserTransform operator+(const UserTransform& other) const;
    UserTransform operator-(const UserTransform& other) const;
    UserTransform operator*(double factor) const;
    // Every field exactly equal (QPointF's own comparison is fuzzy).
    bool operator==(const UserTransform& other) const;
};

// The sine and cosine of a turn, exactly 0 and ±1 at multiples of a quarter turn, so that quarter
// turns map pixel grids onto pixel grids without rounding dust.
double exactSin(double radians);
double exactCos(double radians);

} // namespace vexo
