/*
 * Paints the close button and the row of page dots and turns clicks on them into callbacks. Both
 * take their colour from the media host at each paint, or white without one, and both act on
 * release, only when it lies inside the widget. The dots are painted and hit from the same
 * measures, so a click finds the dot it was aimed at.
 */
#include "vexo/src/media/compose/compose_page_controls.h"

#include "vexo/src/media/media_host.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {
namespace {

// The colour of what the page draws over the media.
QColor composeOnMedia() {
    return MediaHost::isInstalled() ? MediaHost::current().onMedia() : QColor(Qt::white);
}

} // namespace

ComposeCloseButton::ComposeCloseButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ComposeClose"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    if (MediaHost::isInstalled()) {
        setAccessibleName(MediaHost::current().close());
    }
}

void ComposeCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = composeOnMedia();
    // While pressed, the circle's opacity drops from 0.15 to 0.12.
    fill.setAlphaF(_pressed ? 0.15 * 0.8 : 0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    painter.setPen(QPen(composeOnMedia(), 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    painter.drawLine(c + QPointF(-6, -6), c + QPointF(6, 6));
    painter.drawLine(c + QPointF(-6, 6), c + QPointF(6, -6));
}

void ComposeCloseButton::mousePressEvent(QMouseEvent*) {
    _pressed = true;
    update();
}

void ComposeCloseButton::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()) && _onTap) {
        _onTap();
    }
}

ComposeDots::ComposeDots(int count, int current, std::function<void(int)> onDot, QWidget* parent)
    : QWidget(parent), _count(count), _current(current), _onDot(std::move(onDot)) {
    setObjectName(QStringLiteral("ComposeDots"));
    setFixedHeight(kDotSide + 12);
    setCursor(Qt::PointingHandCursor);
}

QRectF ComposeDots::dotRect(int index) const {
    return QRectF(firstDotX() + index * kDotStep, 6, kDotSide, kDotSide);
}

void ComposeDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < _count; ++i) {
        QColor dot = composeOnMedia();
        dot.setAlphaF(i == _current ? 1.0 : 0.4);
        painter.setBrush(dot);
        painter.drawEllipse(dotRect(i));
    }
}

void ComposeDots::mouseReleaseEvent(QMouseEvent* event) {
    if (!_onDot || !rect().contains(event->position().toPoint())) {
        return;
    }
    // The 3 px are half the gap, so each dot's 12 px cell is centred on it. With width 100 and 3
    // dots the first is at 35; a click at 45 gives 45 - 35 + 3 = 13, which falls in cell 1, the
    // second dot. Clicks beside the row clamp to the first or last.
    const double x = event->position().x() - firstDotX() + 3;
    _onDot(std::clamp(int(std::floor(x / kDotStep)), 0, _count - 1));
}

double ComposeDots::firstDotX() const {
    // Each dot takes 12 px, gap included: 3 dots in a width of 100 start at (100 - 36) / 2 + 3 =
    // 35 and end at 65, centred on 50.
    return (width() - kDotStep * _count) / 2 + 3;
}

} // namespace vexo
