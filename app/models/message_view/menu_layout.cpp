#include "app/models/message_view/menu_layout.h"

#include <algorithm>

namespace tovik {

QPointF MenuLayout::rootPosition(QPointF pointer, QSizeF panel, QSizeF window) {
    QPointF position = pointer;
    if (position.x() + panel.width() > window.width() - kMargin) {
        position.setX(pointer.x() - panel.width());
    }
    if (position.y() + panel.height() > window.height() - kMargin) {
        position.setY(pointer.y() - panel.height());
    }
    return clamped(position, panel, window);
}

QPointF MenuLayout::submenuPosition(const QRectF& parentRow, QSizeF panel, QSizeF window) {
    QPointF position(parentRow.right() + kSubmenuGap, parentRow.top() - kSubmenuGap);
    if (position.x() + panel.width() > window.width() - kMargin) {
        position.setX(parentRow.left() - kSubmenuGap - panel.width());
    }
    return clamped(position, panel, window);
}

QPointF MenuLayout::clamped(QPointF position, QSizeF panel, QSizeF window) {
    const double maxX = std::max(kMargin, window.width() - kMargin - panel.width());
    const double maxY = std::max(kMargin, window.height() - kMargin - panel.height());
    return {std::clamp(position.x(), kMargin, maxX), std::clamp(position.y(), kMargin, maxY)};
}

} // namespace tovik
