/*
 * Turns a control's outline shape and rectangle into a painter path, for its fill or for a ring
 * around it. outerPath picks the builder that fits the shape held in the variant, and ringPath
 * resizes the rectangle first and then uses the same builders. Radii are limited to what the
 * rectangle can hold.
 */
#include "app/widgets/outline_shape.h"

#include <algorithm>

namespace tovik {
namespace {

// A radius above half the shorter side is cut to it: 30 on a 40 by 20 rectangle becomes 10.
QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    radius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (radius <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, radius, radius);
    }
    return path;
}

// Runs clockwise from the top left. Qt measures arc angles counterclockwise from three o'clock, so
// each corner sweeps by -90, inside a square twice its radius wide.
QPainterPath cardRow(const QRectF& rect, double top, double bottom) {
    const double limit = std::min(rect.width() / 2, rect.height() / 2);
    top = std::clamp(top, 0.0, limit);
    bottom = std::clamp(bottom, 0.0, limit);
    QPainterPath path;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    path.arcTo(
        QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0,
        -90);
    path.lineTo(rect.left() + bottom, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(rect.left(), rect.top() + top);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath InsetCircleBorder::outerPath(const QRectF& rect) const {
    // A 48 by 48 rectangle with inset 3 gives radius 21; too large an inset gives 0.
    const double radius = std::max(0.0, std::min(rect.width(), rect.height()) / 2 - inset);
    QPainterPath path;
    path.addEllipse(rect.center(), radius, radius);
    return path;
}

QPainterPath outerPath(const OutlineShape& shape, const QRectF& rect) {
    // One overload per shape: a new alternative in OutlineShape does not compile until it has one
    // here.
    struct Visitor {
        const QRectF& rect;
        QPainterPath operator()(const RectBorder&) const { return roundedRect(rect, 0); }
        QPainterPath operator()(const RoundedRectBorder& s) const {
            return roundedRect(rect, s.radius);
        }
        QPainterPath operator()(const StadiumBorder&) const {
            return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
        }
        QPainterPath operator()(const InsetCircleBorder& s) const { return s.outerPath(rect); }
        QPainterPath operator()(const CardRowBorder& s) const {
            return cardRow(rect, s.top, s.bottom);
        }
    };
    return std::visit(Visitor{rect}, shape);
}

QPainterPath ringPath(const OutlineShape& shape, const QRectF& rect, double by) {
    const QRectF ring = rect.adjusted(-by, -by, by, by);
    if (const auto* rounded = std::get_if<RoundedRectBorder>(&shape)) {
        // Radius 12 grown by 3 becomes 15; keeping 12 would make the gap uneven at the corners.
        return roundedRect(ring, std::max(0.0, rounded->radius + by));
    }
    return outerPath(shape, ring);
}

} // namespace tovik
