/*
 * Builds the outlines of an envelope card and the spring curves that move it. EnvelopeShape scales
 * design lengths to one width; its pocket is cut from the back, and back and flap share the top
 * radius from cornersAt, so the parts fit together when they are given the same turn.
 * EnvelopeSpring works out its peak speed once, on construction, and then answers for whatever
 * time is asked.
 */
#include "app/models/envelopes/envelope_geometry.h"

#include "app/core/design/curves.h"

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kEnvelopeTopRadius = 14;
constexpr double kEnvelopeBottomRadius = 19;
constexpr double kEnvelopeSharpenTurn = 0.3;
constexpr double kEnvelopeVPoint = 73.5;
constexpr double kEnvelopeShoulder = 12;
constexpr double kEnvelopeFlapSide = 26.25;
constexpr double kEnvelopeFlapTip = 88;
constexpr double kEnvelopeOpenLip = 1.5;

// A rounded rectangle with one radius at the top corners and one at the bottom corners.
QPainterPath envelopeRoundedRect(const QRectF& rect, EnvelopeCorners corners) {
    // Capped at half the shorter side, so that neighbouring arcs cannot overlap in a small box.
    const double top = std::min({corners.top, rect.width() / 2, rect.height() / 2});
    const double bottom = std::min({corners.bottom, rect.width() / 2, rect.height() / 2});
    QPainterPath path;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    if (top > 0) {
        path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
    }
    path.lineTo(rect.right(), rect.bottom() - bottom);
    if (bottom > 0) {
        path.arcTo(
            QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom),
            0, -90);
    }
    path.lineTo(rect.left() + bottom, rect.bottom());
    if (bottom > 0) {
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270,
                   -90);
    }
    path.lineTo(rect.left(), rect.top() + top);
    if (top > 0) {
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 180, -90);
    }
    path.closeSubpath();
    return path;
}

} // namespace

const double EnvelopeShape::edgeOn = std::numbers::pi - std::atan(5.0);

const EnvelopeShape& EnvelopeShape::bubble() {
    static const EnvelopeShape shape(kDesignWidth);
    return shape;
}

EnvelopeCorners EnvelopeShape::cornersAt(double turn) const {
    const double u = std::clamp(turn / kEnvelopeSharpenTurn, 0.0, 1.0);
    return {kEnvelopeTopRadius * _scale * (1 - curves::envelopeSmoothstep(u)),
            kEnvelopeBottomRadius * _scale};
}

QPainterPath EnvelopeShape::back(const QSizeF& size, double turn) const {
    return envelopeRoundedRect(QRectF(QPointF(0, 0), size), cornersAt(turn));
}

QPainterPath EnvelopeShape::front(const QSizeF& size, double turn) const {
    const double w = size.width();
    const double h = size.height();
    QPolygonF pocket;
    // The V's depth follows the scale alone, so a taller box lengthens the pocket only downwards.
    // Its point at 73.5 lies above the closed flap's tip at 88, so the flap covers the notch.
    pocket << QPointF(0, kEnvelopeShoulder * _scale) << QPointF(w / 2, kEnvelopeVPoint * _scale)
           << QPointF(w, kEnvelopeShoulder * _scale) << QPointF(w, h) << QPointF(0, h)
           << QPointF(0, kEnvelopeShoulder * _scale);
    QPainterPath path;
    path.addPolygon(pocket);
    path.closeSubpath();
    return path.intersected(back(size, turn));
}

QPainterPath EnvelopeShape::flap(double turn) const {
    const double r = cornersAt(turn).top;
    const QPointF eye(_width / 2, -height() / 2);
    const double distance = 2.5 * kDesignHeight * _scale;
    const double cosT = std::cos(turn);
    const double sinT = std::sin(turn);
    // Turning lifts a point by y sin(turn) towards the eye, which enlarges it by f. At turn 0 the
    // outline stays as it is; at pi the cosine is -1, and at scale 1 the tip goes from 88 to -88,
    // above the card.
    auto project = [&](QPointF flat) {
        const double f = distance / (distance - flat.y() * sinT);
        return eye + (QPointF(flat.x(), flat.y() * cosT) - eye) * f;
    };
    QPolygonF outline;
    outline << project({0, kEnvelopeFlapSide * _scale});
    if (turn > edgeOn) {
        outline << project({0, kEnvelopeOpenLip * _scale})
                << project({_width, kEnvelopeOpenLip * _scale});
    } else {
        constexpr double kDegree = std::numbers::pi / 180;
        // Seven points, 15 degrees apart, round each corner: here from (0, r) to (r, 0), then on
        // the right from (width - r, 0) to (width, r). Once r is 0 they fall together on the
        // corner.
        for (int step = 0; step <= 6; ++step) {
            const double phi = 15.0 * step * kDegree;
            outline << project({r - r * std::cos(phi), r - r * std::sin(phi)});
        }
        for (int step = 0; step <= 6; ++step) {
            const double phi = 15.0 * step * kDegree;
            outline << project({_width - r + r * std::sin(phi), r - r * std::cos(phi)});
        }
    }
    outline << project({_width, kEnvelopeFlapSide * _scale})
            << project({_width / 2, kEnvelopeFlapTip * _scale});
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

QTransform envelopeLean(QPointF origin, double degrees, double depth) {
    const double angle = degrees * std::numbers::pi / 180;
    // Rotating about X and projecting from `depth`, with the depth row left out: a point
    // (x, y, 0) goes to (x, y cos a) / (1 - y sin a / depth).
    const QTransform tilt(1, 0, 0, 0, std::cos(angle), -std::sin(angle) / depth, 0, 0, 1);
    // Qt applies the left factor first: the origin moves to zero, the tilt turns about it, and the
    // last factor moves it back.
    return QTransform::fromTranslate(-origin.x(), -origin.y()) * tilt *
           QTransform::fromTranslate(origin.x(), origin.y());
}

double envelopeSpan(double x, double a, double b) {
    // The bounds must differ, since their difference divides.
    return std::clamp((x - a) / (b - a), 0.0, 1.0);
}

// ---- the spring

EnvelopeSpring::EnvelopeSpring(double periodMs, double damping)
    : _omega(2 * std::numbers::pi * 1000 / periodMs), _damping(damping), _peakSpeed(1) {
    // Critical damping peaks at 1 / omega, about 95 ms for a period of 600; below it the peak is
    // where tan(damped t) equals damped / (damping omega). velocity() reads only the two members
    // already set.
    double peak = 1 / _omega;
    if (_damping < 1) {
        const double damped = _omega * std::sqrt(1 - _damping * _damping);
        peak = std::atan2(damped, _damping * _omega) / damped;
    }
    _peakSpeed = velocity(peak);
}

double EnvelopeSpring::position(double t) const {
    const double w = _omega;
    const double z = _damping;
    // Below 1 the spring swings past its goal and back. Exactly 1 needs its own branch, because
    // the damped frequency and the gap between the two roots are then 0 and would divide.
    if (z < 1) {
        const double damped = w * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w * t) *
                       (std::cos(damped * t) + (z * w / damped) * std::sin(damped * t));
    }
    if (z == 1) {
        return 1 - std::exp(-w * t) * (1 + w * t);
    }
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w * (z - root);
    const double r2 = -w * (z + root);
    const double a = r2 / (r1 - r2);
    const double b = -r1 / (r1 - r2);
    return 1 + a * std::exp(r1 * t) + b * std::exp(r2 * t);
}

// The derivative of position(), branch for branch: a change to one must be carried to the other,
// or kick() no longer matches the motion.
double EnvelopeSpring::velocity(double t) const {
    const double w = _omega;
    const double z = _damping;
    if (z < 1) {
        const double damped = w * std::sqrt(1 - z * z);
        return std::exp(-z * w * t) * (w * w / damped) * std::sin(damped * t);
    }
    if (z == 1) {
        return w * w * t * std::exp(-w * t);
    }
    const double root = std::sqrt(z * z - 1);
    const double r1 = -w * (z - root);
    const double r2 = -w * (z + root);
    const double a = r2 / (r1 - r2);
    const double b = -r1 / (r1 - r2);
    return a * r1 * std::exp(r1 * t) + b * r2 * std::exp(r2 * t);
}

double EnvelopeSpring::at(double ms) const {
    // A spring whose start is still ahead gets a negative time and must rest at 0; the formulas
    // would give it a position.
    if (!(ms > 0)) {
        return 0;
    }
    return position(ms / 1000);
}

double EnvelopeSpring::kick(double ms) const {
    if (!(ms > 0)) {
        return 0;
    }
    // An underdamped spring swings back, so this can drop below 0 after the peak.
    return velocity(ms / 1000) / _peakSpeed;
}

} // namespace tovik
