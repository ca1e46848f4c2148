#pragma once

#include <QPainterPath>
#include <QRectF>

#include <variant>

namespace tovik {

// A rectangle with square corners.
struct RectBorder {
    bool operator==(const RectBorder&) const = default;
};

// A rectangle whose four corners have the same radius.
struct RoundedRectBorder {
    double radius = 0;
    bool operator==(const RoundedRectBorder&) const = default;
};

// A rectangle with fully rounded ends (a pill; a circle when square).
struct StadiumBorder {
    bool operator==(const StadiumBorder&) const = default;
};

// A circle centred in its rectangle, `inset` inside the largest circle that fits: a round
// control whose tap area reaches beyond what it shows.
struct InsetCircleBorder {
    double inset = 0;

    QPainterPath outerPath(const QRectF& rect) const;
    QPainterPath innerPath(const QRectF& rect) const { return outerPath(rect); }
    InsetCircleBorder scaled(double factor) const { return {inset * factor}; }
    bool operator==(const InsetCircleBorder&) const = default;
};

// A rectangle whose top corners have one radius and whose bottom corners another: a row that
// starts or ends a rounded card.
struct CardRowBorder {
    double top = 0;
    double bottom = 0;
    bool operator==(const CardRowBorder&) const = default;
};

// The outline of a control: the shape of its fill and of its focus ring. No border line.
using OutlineShape =
    std::variant<RectBorder, RoundedRectBorder, StadiumBorder, InsetCircleBorder, CardRowBorder>;

QPainterPath outerPath(const OutlineShape& shape, const QRectF& rect);

// The focus ring's path around a control at `rect`: the rectangle grown by `by` on every side
// (shrunk when negative). A rounded rectangle keeps concentric corners (radius + by, never
// below 0); any other shape is its own outline on the grown rectangle.
QPainterPath ringPath(const OutlineShape& shape, const QRectF& rect, double by);

} // namespace tovik
