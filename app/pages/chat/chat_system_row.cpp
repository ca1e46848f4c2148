/*
 * Shows one text of at most two lines, whose wrapping decides the row's height. A new text
 * therefore renews the geometry as well as the picture, and its callback replaces the previous
 * one, so a left release inside the row acts for the line now shown.
 */
#include "app/pages/chat/chat_system_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/kit_accessibility.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kChatSystemPadX = 16;
constexpr double kChatSystemPadY = 4;

} // namespace

ChatSystemRow::ChatSystemRow(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(*this, QAccessible::StaticText);
    _text.setStyle(designText().footnote);
    _text.setAlignment(Qt::AlignHCenter);
    _text.setMaxLines(2);
}

void ChatSystemRow::showLine(const QString& text, std::function<void()> onTap) {
    _text.setText(text);
    _onTap = std::move(onTap);
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // A row that was tappable before would otherwise keep the hand.
        unsetCursor();
    }
    setAccessibleName(text);
    updateGeometry();
    update();
}

int ChatSystemRow::heightForWidth(int width) const {
    // Rounded up so that a fractional text height is not cut: at width 360 the text wraps at 328,
    // and a height of 17.2 gives ceil(25.2) = 26.
    return static_cast<int>(std::ceil(
        _text.sizeFor(std::max(1.0, width - 2 * kChatSystemPadX)).height() + 2 * kChatSystemPadY));
}

QSize ChatSystemRow::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void ChatSystemRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _text.paint(painter,
                QRectF(kChatSystemPadX, kChatSystemPadY, width() - 2 * kChatSystemPadX,
                       height() - 2 * kChatSystemPadY),
                designColors().palette().textMuted);
}

void ChatSystemRow::mouseReleaseEvent(QMouseEvent* event) {
    if (_onTap && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        _onTap();
    }
}

} // namespace tovik
