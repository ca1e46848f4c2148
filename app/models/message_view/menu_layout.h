#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tovik {

// Where the panels of a context menu go in a window: the root panel at the pointer, turned to
// the left or upwards when it would cross the window's edge; a submenu beside its parent row,
// turned to the left of the parent when it would cross the right edge. Both are then kept 8
// from every edge where the window allows.
class MenuLayout {
public:
    static constexpr double kMargin = 8;
    static constexpr double kSubmenuGap = 4;

    static QPointF rootPosition(QPointF pointer, QSizeF panel, QSizeF window);
    static QPointF submenuPosition(const QRectF& parentRow, QSizeF panel, QSizeF window);

private:
    static QPointF clamped(QPointF position, QSizeF panel, QSizeF window);
};

} // namespace tovik
