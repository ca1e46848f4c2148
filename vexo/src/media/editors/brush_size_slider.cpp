/*
 * Draws a vertical track with a knob and turns a press or drag on it into a number from 0 to 1.
 * The pointer path only calls _onChange; the knob stays put until the owner passes a value back
 * through setValue, which stores it and repaints.
 */
#include "vexo/src/media/editors/brush_size_slider.h"

#include "vexo/src/media/media_host.h"

#include <QPainter>

#include <algorithm>

namespace vexo {
namespace {

constexpr QRgb kSliderTrack = 0x33FFFFFF;
constexpr QRgb kKnobShadow = 0x44000000;

} // namespace

BrushSizeSlider::BrushSizeSlider(std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), _onChange(std::move(onChange)), _area(*this) {
    setFixedSize(kSize);
    _drag.claimOnDown = true;
    _drag.onDown = [this](QPointF at) { _onChange(valueAt(at.y())); };
    _drag.onUpdate = [this](QPointF, QPointF at) { _onChange(valueAt(at.y())); };
    _area.add(_drag);
}

BrushSizeSlider::~BrushSizeSlider() {
    // Members are destroyed in reverse order, so _drag would go before the area it was added to.
    _area.remove(_drag);
}

double BrushSizeSlider::valueAt(double y) {
    // With an inset of 12 and a length of 196, y = 12 gives 1, y = 110 gives 0.5 and y = 208 gives
    // 0.
    return std::clamp(1 - (y - kTrackInset) / kTrackLength, 0.0, 1.0);
}

void BrushSizeSlider::setValue(double value, const QColor& colour) {
    if (value != _value || colour != _colour) {
        _value = value;
        _colour = colour;
        update();
    }
}

void BrushSizeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double x = width() / 2.0 - 1;
    const double bottom = height() - kTrackInset;
    painter.setBrush(QColor::fromRgba(kSliderTrack));
    painter.drawRoundedRect(QRectF(x, kTrackInset, 2, kTrackLength), 1, 1);
    // setValue stores its argument unchecked, so the range is enforced here to keep the knob on
    // the track.
    const double fill = std::clamp(_value, 0.0, 1.0) * kTrackLength;
    painter.setBrush(_colour);
    painter.drawRoundedRect(QRectF(x, bottom - fill, 2, fill), 1, 1);
    const QPointF knob(width() / 2.0, bottom - fill);
    painter.setBrush(QColor::fromRgba(kKnobShadow));
    painter.drawEllipse(knob + QPointF(0, 1), 7, 7);
    painter.setBrush(MediaHost::current().onMedia());
    painter.drawEllipse(knob, 6, 6);
}

} // namespace vexo
