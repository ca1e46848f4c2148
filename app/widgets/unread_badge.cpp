#include "app/widgets/unread_badge.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kBadgeSidePadding = 7;

} // namespace

UnreadBadge::UnreadBadge(int count, UnreadBadgeTone tone, QWidget* parent)
    : QWidget(parent), _count(count), _tone(tone) {
    _label.setStyle(designText().badgeText);
    _label.setWrap(false);
    _label.setText(label(count));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_label.text());
}

QString UnreadBadge::label(int count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void UnreadBadge::setCount(int count) {
    if (count == _count) {
        return;
    }
    _count = count;
    const QString text = label(count);
    if (text != _label.text()) {
        _label.setText(text);
        setAccessibleName(text);
        updateGeometry();
    }
    update();
}

void UnreadBadge::setTone(UnreadBadgeTone tone) {
    if (tone != _tone) {
        _tone = tone;
        updateGeometry();
        update();
    }
}

double UnreadBadge::leastSize() const {
    return _tone == UnreadBadgeTone::normal ? 22 : 19;
}

QColor UnreadBadge::background() const {
    const Palette& p = designColors().palette();
    return _tone == UnreadBadgeTone::normal ? p.brand : p.badge;
}

QColor UnreadBadge::foreground() const {
    return designColors().palette().onBrand;
}

QSizeF UnreadBadge::badgeSize() const {
    const double least = leastSize();
    return {std::max(least, _label.maxIntrinsicWidth() + 2 * kBadgeSidePadding),
            std::max(least, _label.lineHeight())};
}

QSize UnreadBadge::sizeHint() const {
    const QSizeF size = badgeSize();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void UnreadBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = badgeSize();
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const double r = std::min(box.width(), box.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter.fillPath(path, background());
    const double textWidth = _label.maxIntrinsicWidth();
    const double lineHeight = _label.lineHeight();
    _label.paint(painter,
                 QRectF(box.center().x() - textWidth / 2, box.center().y() - lineHeight / 2,
                        textWidth + 1, lineHeight),
                 foreground());
}

} // namespace tovik
