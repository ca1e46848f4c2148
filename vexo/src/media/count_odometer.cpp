/*
 * Paints a number as a row of cells, one per character, that roll when their character changes.
 * setValue() compares the new text with the stored cells place by place, restarts the roll of
 * those that differ and sends the row's width towards its new size. The controllers' listeners ask
 * for repaints, and paintEvent() reads the current roll and width values, so no separate drawing
 * state is kept.
 */
#include "vexo/src/media/count_odometer.h"

#include "vexo/src/anim/named_curves.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vexo {

CountOdometer::CountOdometer(int value, QWidget* parent)
    : QWidget(parent)
    , _width(kDuration, 0.0, AnimationController::unboundedLower,
             AnimationController::unboundedUpper) {
    // sizeHint() is taken from the animated width, so a layout has to hear of its changes as well
    // as the painter.
    _width.addListener([this] {
        updateGeometry();
        update();
    });
    _value = value + 1; // differs, so the first value is taken
    setValue(value);
    _width.setValue(contentWidth());
}

CountOdometer::~CountOdometer() = default;

void CountOdometer::setValue(int value) {
    if (value == _value) {
        return;
    }
    _value = value;
    const QString text = QString::number(value);
    const int count = static_cast<int>(text.size());
    for (int i = 0; i < count; ++i) {
        // Going from 99 to 100, the 1 lands on place 2, which is new, while places 1 and 0 both
        // roll from 9 to 0. A minus sign takes a place like a digit does.
        const int place = count - 1 - i;
        const QChar digit = text[i];
        const auto found = _digits.find(place);
        if (found == _digits.end()) {
            // The roll starts at its end value and there is no previous character, so a new place
            // is drawn at rest.
            auto roll = std::make_unique<AnimationController>(kDuration, 1.0);
            roll->addListener([this] { update(); });
            _digits.emplace(place, Digit{digit, std::nullopt, std::move(roll)});
            continue;
        }
        Digit& existing = found->second;
        if (existing.digit != digit) {
            // A change in the middle of a roll makes the incoming digit the outgoing one and
            // starts over from 0; the older digit is dropped.
            existing.previous = existing.digit;
            existing.digit = digit;
            existing.roll->setValue(0.0);
            existing.roll->forward();
        }
    }
    // Going from 100 to 99 leaves two characters, so place 2 goes. This has to come before
    // contentWidth() below, which sums the cells still in the map.
    _digits.erase(_digits.lower_bound(count), _digits.end());
    _width.animateTo(contentWidth(), kDuration, Curves::easeOutCubic);
    update();
}

void CountOdometer::setStyle(const QFont& font, const QColor& color) {
    setFont(font);
    _color = color;
    _width.setValue(contentWidth());
    updateGeometry();
    update();
}

std::vector<CountOdometer::DigitState> CountOdometer::digits() const {
    std::vector<DigitState> states;
    // The map is ordered from the units up, so walking it backwards gives reading order.
    for (auto it = _digits.rbegin(); it != _digits.rend(); ++it) {
        const Digit& digit = it->second;
        const double t = Curves::easeOutCubic(digit.roll->value());
        states.push_back({digit.digit, t < 1.0 ? digit.previous : std::nullopt, t});
    }
    return states;
}

bool CountOdometer::isAnimating() const {
    if (_width.isAnimating()) {
        return true;
    }
    for (const auto& [place, digit] : _digits) {
        if (digit.roll->isAnimating()) {
            return true;
        }
    }
    return false;
}

double CountOdometer::advance(QChar digit) const {
    return QFontMetricsF(font()).horizontalAdvance(digit);
}

double CountOdometer::contentWidth() const {
    double width = 0;
    for (const auto& [place, digit] : _digits) {
        width += advance(digit.digit);
    }
    return width;
}

// The distance a digit travels in a roll, with 14 standing in when the font reports no pixel size.
double CountOdometer::fontHeight() const {
    const int pixels = QFontInfo(font()).pixelSize();
    return pixels > 0 ? pixels : 14.0;
}

QSize CountOdometer::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(_width.value())),
                 static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

void CountOdometer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(_color);
    const double h = fontHeight();
    const QFontMetricsF metrics(font());
    const double baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
    // Right-aligned in the animated width, which clips a digit that is leaving.
    double right = width();
    const double left = width() - _width.value();
    painter.setClipRect(QRectF(left, 0, _width.value(), height()));
    for (const auto& [place, digit] : _digits) {
        const double w = advance(digit.digit);
        right -= w;
        const QRectF box(right, 0, w, height());
        painter.save();
        // Intersecting keeps the row's clip in force, and the cell's own clip stops a rolling
        // digit from showing outside its column.
        painter.setClipRect(box, Qt::IntersectClip);
        const double t = Curves::easeOutCubic(digit.roll->value());
        // With t at 0.25 and h at 16, the old digit is 4 pixels above the baseline at opacity 0.75
        // and the new one 12 below it at 0.25.
        if (t < 1.0 && digit.previous) {
            painter.setOpacity(1.0 - t);
            painter.drawText(QPointF(right, baseline - t * h), QString(*digit.previous));
        }
        painter.setOpacity(t);
        painter.drawText(QPointF(right, baseline + (1.0 - t) * h), QString(digit.digit));
        painter.restore();
    }
}

} // namespace vexo
