/*
 * Chooses the top-left corner for the panels of a context menu. Candidate places are tried in a
 * fixed order of preference against the window less its margin, and the chosen one goes through
 * clamped, which has the last word on the position.
 */
#include "app/models/message_view/menu_layout.h"

#include <algorithm>

namespace tovik {

QPointF MenuLayout::rootPosition(QPointF pointer, QSizeF panel, QSizeF window) {
    QPointF position = pointer;
    // In a window 800 wide, a panel of 200 at pointer x 650 would end at 850, past 792, so it
    // flips to start at 450.
    if (position.x() + panel.width() > window.width() - kMargin) {
        position.setX(pointer.x() - panel.width());
    }
    if (position.y() + panel.height() > window.height() - kMargin) {
        position.setY(pointer.y() - panel.height());
    }
    return clamped(position, panel, window);
}

SubmenuPlace MenuLayout::submenuPlace(const QRectF& parentRow, const QRectF& parentCard,
                                      QSizeF panel, QSizeF window) {
    const double top = parentRow.top() - kSubmenuGap;
    const double right = parentRow.right() + kSubmenuGap;
    if (right + panel.width() <= window.width() - kMargin) {
        return {clamped({right, top}, panel, window)};
    }
    const double left = parentRow.left() - kSubmenuGap - panel.width();
    if (left >= kMargin) {
        return {clamped({left, top}, panel, window)};
    }
    // Neither side has room: stack it over or under the parent card.
    const double above = parentCard.top() - kSubmenuGap - panel.height();
    if (above >= kMargin) {
        return {clamped({parentCard.left(), above}, panel, window)};
    }
    const double below = parentCard.bottom() + kSubmenuGap;
    if (below + panel.height() <= window.height() - kMargin) {
        return {clamped({parentCard.left(), below}, panel, window)};
    }
    return {clamped(parentCard.topLeft(), panel, window), true};
}

QPointF MenuLayout::clamped(QPointF position, QSizeF panel, QSizeF window) {
    // std::clamp needs an upper bound no lower than its lower one. A panel too large for the
    // window therefore starts at the margin and runs past the far edge.
    const double maxX = std::max(kMargin, window.width() - kMargin - panel.width());
    const double maxY = std::max(kMargin, window.height() - kMargin - panel.height());
    return {std::clamp(position.x(), kMargin, maxX), std::clamp(position.y(), kMargin, maxY)};
}

} // namespace tovik
