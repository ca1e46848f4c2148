#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tovik {

// Where a submenu's card goes, and whether it stands in for its parent panel: on a window too
// small to hold it beside or above or below the parent, it takes the parent's place until it
// closes, so that it never covers rows the user still sees.
struct SubmenuPlace {
    QPointF topLeft;
    bool replacesParent = false;
    friend bool operator==(const SubmenuPlace&, const SubmenuPlace&) = default;
};

// Where the panels of a context menu go in a window: the root panel at the pointer, turned to
// the left or upwards when it would cross the window's edge; a submenu beside its parent row,
// turned to the left of the parent when it would cross the right edge. Both are then kept 8
// from every edge where the window allows.
class MenuLayout {
public:
    static constexpr double kMargin = 8;
    static constexpr double kSubmenuGap = 4;

    static QPointF rootPosition(QPointF pointer, QSizeF panel, QSizeF window);
    // A submenu beside its parent row when either side has room; on a narrow window where
    // neither has, above the parent card or else below it, in line with its left edge; where
    // nothing has room, in the parent card's place.
    static SubmenuPlace submenuPlace(const QRectF& parentRow, const QRectF& parentCard,
                                     QSizeF panel, QSizeF window);

private:
    static QPointF clamped(QPointF position, QSizeF panel, QSizeF window);
};

} // namespace tovik
