/*
 * Draws a one-line colour picker and turns taps on its palette cells into calls of the action. The
 * cells' geometry comes from swatchRect alone: palette painting, press tracking, hit testing and
 * the reader spots go through it, so they stay aligned when the width changes. The row never
 * selects a colour by itself: a tap only reports it, and the ring moves when the owner calls
 * setSelected.
 */
#include "vexo/src/media/editors/draw_color_row.h"

#include "vexo/src/media/media_host.h"
#include "vexo/src/media/reader_node.h"

#include <QConicalGradient>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vexo {
namespace {

constexpr int kSwatchCell = 32;
constexpr double kSwatchDisc = 22;
constexpr int kSwatchRowGap = 4;
// The first and last entries are the same red, so the sweep closes without a seam where its end
// meets its start.
constexpr std::array<QRgb, 7> kRainbow{0xFFFF3B30, 0xFFFFCC00, 0xFF34C759, 0xFF5AC8FA,
                                       0xFF0A84FF, 0xFFAF52DE, 0xFFFF3B30};

} // namespace

void paintRainbowSwatch(QPainter& painter, const QRectF& box) {
    const double r = std::min(box.width(), box.height()) / 2;
    // Qt sweeps counter-clockwise: the stops run backwards to sweep clockwise from angle 0.
    QConicalGradient sweep(box.center(), 0);
    for (std::size_t i = 0; i < kRainbow.size(); ++i) {
        // Seven entries give steps of a sixth: entry 1 has `at` 1/6 and is set at 5/6, which is
        // 300 degrees counter-clockwise, or 60 clockwise.
        const double at = static_cast<double>(i) / static_cast<double>(kRainbow.size() - 1);
        sweep.setColorAt(1 - at, QColor::fromRgba(kRainbow[i]));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(sweep);
    painter.drawEllipse(box.center(), r, r);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.center(), r, r);
}

DrawColorRow::DrawColorRow(QColor selected, std::function<void(QColor)> action, QWidget* parent)
    : QWidget(parent), _selected(selected), _action(std::move(action)), _area(*this) {
    setFixedHeight(kHeight);
    _tap.onTapDown = [this](QPointF at) {
        for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
            if (swatchRect(i).contains(at)) {
                _pressed = i;
            }
        }
        update();
    };
    _tap.onTapCancel = [this] {
        _pressed.reset();
        update();
    };
    _tap.onTapUp = [this](QPointF at) {
        _pressed.reset();
        update();
        // The colour comes from the point of release, not from _pressed, so a release over another
        // cell reports that cell, and one in a gap reports nothing.
        if (const auto colour = colourAt(at); colour && _action) {
            _action(*colour);
        }
    };
    _area.add(_tap);
    // The order must match kDrawPalette, since a spot takes its name and its colour by the same
    // index.
    static constexpr std::array<MediaControl, kDrawPalette.size()> names{
        MediaControl::colourRed,    MediaControl::colourOrange,    MediaControl::colourYellow,
        MediaControl::colourGreen,  MediaControl::colourLightBlue, MediaControl::colourBlue,
        MediaControl::colourPurple, MediaControl::colourWhite};
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        const QColor colour = QColor::fromRgba(kDrawPalette[i]);
        _spots[i] = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [name = names[i]] { return MediaHost::current().controlName(name); },
             .checked = [this, colour] { return _selected.rgba() == colour.rgba(); },
             .press =
                 [this, colour] {
                     if (_action) {
                         _action(colour);
                     }
                 }},
            this);
    }
}

void DrawColorRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (std::size_t i = 0; i < _spots.size(); ++i) {
        placeSpot(_spots[i], swatchRect(i));
    }
}

DrawColorRow::~DrawColorRow() {
    // Members are destroyed in reverse order, _tap before _area, so the recognizer is taken out
    // while both still exist.
    _area.remove(_tap);
}

void DrawColorRow::setSelected(const QColor& colour) {
    if (colour != _selected) {
        _selected = colour;
        update();
    }
}

// The palette shares the width left between a 36-unit strip at each end. At width 400, span is 328
// and gap is (328 - 256) / 8 = 9, so cell 0 starts at 40.5 and cell 7 ends at 359.5. Below width
// 328 the gap turns negative and the cells overlap.
QRectF DrawColorRow::swatchRect(std::size_t index) const {
    const double start = kSwatchCell + kSwatchRowGap;
    const double span = width() - 2.0 * (kSwatchCell + kSwatchRowGap);
    // Both eights are the palette's size and have to change with it.
    const double gap = (span - 8.0 * kSwatchCell) / 8.0;
    return QRectF(start + gap / 2 + static_cast<double>(index) * (kSwatchCell + gap), 0,
                  kSwatchCell, kSwatchCell);
}

std::optional<QColor> DrawColorRow::colourAt(QPointF at) const {
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        if (swatchRect(i).contains(at)) {
            return QColor::fromRgba(kDrawPalette[i]);
        }
    }
    return std::nullopt;
}

void DrawColorRow::paintEvent(QPaintEvent*) {
    const QColor onMedia = MediaHost::current().onMedia();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = (kSwatchCell - kSwatchDisc) / 2;
    paintRainbowSwatch(painter, QRectF(inset, inset, kSwatchDisc, kSwatchDisc));
    for (std::size_t i = 0; i < kDrawPalette.size(); ++i) {
        const QRectF cell = swatchRect(i);
        const QColor colour = QColor::fromRgba(kDrawPalette[i]);
        painter.setOpacity(_pressed == i ? 0.5 : 1.0);
        if (colour == _selected) {
            painter.setPen(QPen(onMedia, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(cell.center(), 15, 15);
        }
        QColor border = onMedia;
        border.setAlphaF(0.15f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(colour);
        painter.drawEllipse(cell.center(), kSwatchDisc / 2, kSwatchDisc / 2);
    }
    // The last swatch may have left the painter at half opacity.
    painter.setOpacity(1);
    // The plus, 22 units, at the right end.
    const QPointF plus(width() - kSwatchCell / 2.0, kSwatchCell / 2.0);
    painter.setPen(QPen(onMedia, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(plus - QPointF(7, 0), plus + QPointF(7, 0));
    painter.drawLine(plus - QPointF(0, 7), plus + QPointF(0, 7));
}

} // namespace vexo
