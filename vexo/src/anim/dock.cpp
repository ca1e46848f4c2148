/*
 * Places widgets by the distances they keep from the edges of the layout's rectangle. The Dock
 * functions build pins, the layout stores one beside each item, and setGeometry() turns it into a
 * rectangle, one axis at a time. Items do not affect each other's place and may overlap, with
 * addPinned() raising the newest to the top. The layout owns its items until takeAt() hands one to
 * the caller.
 */
#include "vexo/src/anim/dock.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace vexo {

namespace Dock {

Pin top(int offset) {
    return Pin{0, offset, 0, std::nullopt};
}

Pin topLeft() {
    return Pin{0, 0, std::nullopt, std::nullopt};
}

Pin bottom(int bottom) {
    return Pin{0, std::nullopt, 0, bottom};
}

} // namespace Dock

namespace {

// Start and length along one axis of `available` (origin, length).
std::pair<int, int> placeAlong(int origin, int length, std::optional<int> near,
                               std::optional<int> far, int natural) {
    // Pinned at both ends, the item stretches and its natural size is ignored: length 300 with
    // gaps 10 and 20 gives 270. Gaps larger than the space give 0, not a negative length.
    if (near && far) {
        return {origin + *near, std::max(0, length - *near - *far)};
    }
    if (near) {
        return {origin + *near, natural};
    }
    if (far) {
        // Measured back from the far edge: length 300, gap 20 and natural 50 start at 230.
        return {origin + length - *far - natural, natural};
    }
    return {origin, natural};
}

} // namespace

PinLayout::~PinLayout() {
    for (auto& entry : _items) {
        // Deletes only the layout item; a QWidgetItem does not own its widget.
        delete entry.item;
    }
}

void PinLayout::addPinned(QWidget* widget, Pin pin) {
    addChildWidget(widget);
    widget->raise();
    _items.push_back(Item{new QWidgetItem(widget), pin});
    invalidate();
}

void PinLayout::addItem(QLayoutItem* item) {
    _items.push_back(Item{item, Dock::topLeft()});
    invalidate();
}

QLayoutItem* PinLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? _items[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* PinLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = _items[static_cast<std::size_t>(index)].item;
    _items.erase(_items.begin() + index);
    invalidate();
    return item;
}

QSize PinLayout::sizeHint() const {
    QSize size(0, 0);
    for (const auto& entry : _items) {
        const QSize hint = entry.item->sizeHint();
        // Takes the largest need of any item, not the sum, since items may overlap.
        size = size.expandedTo(
            QSize(hint.width() + entry.pin.left.value_or(0) + entry.pin.right.value_or(0),
                  hint.height() + entry.pin.top.value_or(0) + entry.pin.bottom.value_or(0)));
    }
    return size;
}

QSize PinLayout::minimumSize() const {
    return QSize(0, 0);
}

void PinLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const auto& entry : _items) {
        const QSize natural = entry.item->sizeHint();
        const auto [x, width] =
            placeAlong(rect.x(), rect.width(), entry.pin.left, entry.pin.right, natural.width());
        const auto [y, height] =
            placeAlong(rect.y(), rect.height(), entry.pin.top, entry.pin.bottom, natural.height());
        entry.item->setGeometry(QRect(x, y, width, height));
    }
}

} // namespace vexo
