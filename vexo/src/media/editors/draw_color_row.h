#pragma once

#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QColor>
#include <QRgb>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace vexo {

class ReaderSpot;

// The colours of the colour row, in order.
inline constexpr std::array<QRgb, 8> kDrawPalette{0xFFFF3B30, 0xFFFF9500, 0xFFFFCC00, 0xFF34C759,
                                                  0xFF5AC8FA, 0xFF0A84FF, 0xFFAF52DE, 0xFFFFFFFF};

// The rainbow swatch, the eight colours and the plus; a tap on a colour runs the action.
class DrawColorRow final : public QWidget {
public:
    static constexpr int kHeight = 32;

    DrawColorRow(QColor selected, std::function<void(QColor)> action, QWidget* parent = nullptr);
    ~DrawColorRow() override;

    void setSelected(const QColor& colour);
    // The palette colour under a point, if any.
    std::optional<QColor> colourAt(QPointF at) const;
    QRectF swatchRect(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor _selected;
    std::function<void(QColor)> _action;
    // The colours for the keyboard and assistive technology.
    std::array<ReaderSpot*, kDrawPalette.size()> _spots{};
    GestureArea _area;
    TapRecognizer _tap;
    std::optional<std::size_t> _pressed;
};

// Paints the rainbow swatch: a clockwise sweep of the rainbow colours in a white ring.
void paintRainbowSwatch(QPainter& painter, const QRectF& box);

} // namespace vexo
