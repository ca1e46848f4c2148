/*
 * Draws a row of emoji category icons that share the widget's width equally, and reports the key
 * of the one clicked. The owner supplies the items together with the selected segment, and both
 * painting and hit testing take their boxes from `itemRect`, so they can't drift apart. A click
 * only calls the callback; the highlight follows from what `setItems` was last given.
 */
#include "app/widgets/emoji/emoji_category_strip.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace tovik {
namespace {

IconGlyph emojiStripIcon(const EmojiCategoryStrip::Item& item) {
    // Checked first, so the segment is read below only when there is one.
    if (item.recent || !item.segment) {
        return DesignIcons::clock;
    }
    switch (*item.segment) {
    case EmojiSegment::people:
        return DesignIcons::emojiPeople;
    case EmojiSegment::animalsAndNature:
        return DesignIcons::emojiAnimals;
    case EmojiSegment::foodAndDrink:
        return DesignIcons::emojiFood;
    case EmojiSegment::activityAndSport:
        return DesignIcons::emojiActivity;
    case EmojiSegment::travelAndPlaces:
        return DesignIcons::emojiTravel;
    case EmojiSegment::objects:
        return DesignIcons::emojiObjects;
    case EmojiSegment::symbols:
        return DesignIcons::emojiSymbols;
    case EmojiSegment::flags:
        return DesignIcons::emojiFlags;
    }
    return DesignIcons::emoji;
}

} // namespace

EmojiCategoryStrip::EmojiCategoryStrip(std::function<void(const QString&)> onJump, QWidget* parent)
    : QWidget(parent), _onJump(std::move(onJump)) {
    setObjectName(QStringLiteral("emoji-strip"));
}

// An empty `selected` highlights the recent item.
void EmojiCategoryStrip::setItems(std::vector<Item> items, std::optional<EmojiSegment> selected) {
    _items = std::move(items);
    _selected = selected;
    update();
}

QRectF EmojiCategoryStrip::itemRect(int index) const {
    // Guards the division by the item count. Otherwise 9 items in a width of 360 get 40 each, and
    // index 2 spans 80 to 120.
    if (_items.empty()) {
        return {};
    }
    const double side = double(width()) / double(_items.size());
    return QRectF(index * side, 0, side, height());
}

void EmojiCategoryStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = designColors().palette().textSecondary;
    for (int i = 0; i < int(_items.size()); ++i) {
        const Item& item = _items[size_t(i)];
        const bool selected = item.recent ? !_selected : item.segment == _selected;
        const QRectF box = itemRect(i);
        const QRectF icon(box.center().x() - kIconSize / 2, box.center().y() - kIconSize / 2,
                          kIconSize, kIconSize);
        painter.setOpacity(selected ? 1.0 : kIdleOpacity);
        icons().paint(painter, emojiStripIcon(item), icon, color);
    }
}

void EmojiCategoryStrip::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from passing to the parent and makes the matching release
    // arrive here.
    event->accept();
}

void EmojiCategoryStrip::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the strip before letting go cancels the click. Within it, the item under the
    // release counts, not the one pressed.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    for (int i = 0; i < int(_items.size()); ++i) {
        if (itemRect(i).contains(event->position())) {
            if (_onJump) {
                _onJump(_items[size_t(i)].key);
            }
            // Neighbouring boxes share an edge that both contain, so stopping at the first match
            // keeps one click to one jump.
            return;
        }
    }
}

} // namespace tovik
