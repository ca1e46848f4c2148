/*
 * Shows the brushes as tool pictures standing in a row and lets a tap or an accessibility press
 * choose one. Both ways end in setBrushType on the layer, which holds the selection: its
 * notification runs follow(), which sends the height animations to their new ends, and each
 * animation change repaints. Painting builds the row in an off-screen image, from a recoloured SVG
 * and a thickness band per tool, then masks its foot. The arrays are indexed by the numeric value
 * of BrushType, so those values must stay within 0 to 4.
 */
#include "vexo/src/media/editors/brush_type_picker.h"

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/media/reader_node.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace vexo {
namespace {

constexpr int kToolCellWidth = 32;
constexpr double kToolWidth = 28;
constexpr std::chrono::milliseconds kToolResize{190};
constexpr QRgb kEraserToolColor = 0xFFFFB7C5;
// A fraction of the row's height, as gradient stops need: in the 116-high row the fade begins at y
// = 100.
constexpr double kFadeStart = 100.0 / 116.0;

const char* toolAsset(BrushType brush) {
    switch (brush) {
    case BrushType::pen:
        return ":/assets/media/draw_tools/tool_pen.svg";
    case BrushType::arrow:
        return ":/assets/media/draw_tools/tool_arrow.svg";
    case BrushType::marker:
        return ":/assets/media/draw_tools/tool_marker.svg";
    case BrushType::neon:
        return ":/assets/media/draw_tools/tool_neon.svg";
    case BrushType::eraser:
        break;
    }
    return ":/assets/media/draw_tools/tool_eraser.svg";
}

// The band's top and height as fractions of the tool's height; the eraser has none.
struct BandPlace {
    double top;
    double height;
};
std::optional<BandPlace> bandOf(BrushType brush) {
    constexpr double kBandHeight = 0.10285714285714286;
    switch (brush) {
    case BrushType::pen:
    case BrushType::arrow:
    case BrushType::marker:
        return BandPlace{0.4, kBandHeight};
    case BrushType::neon:
        return BandPlace{0.26857142857142857, kBandHeight};
    case BrushType::eraser:
        break;
    }
    return std::nullopt;
}

// Even at thickness 0 the band keeps 8% of its full height, so it stays visible. For a raised tool
// with h = 116 the full height is about 11.9, so thickness 0 gives about 0.95, 0.5 gives 6.4 and 1
// gives 11.9.
void paintThicknessBand(QPainter& painter, QPointF topLeft, double h, const QColor& colour,
                        double thickness, BandPlace place) {
    const double w = kToolWidth;
    const QRectF bar(topLeft.x() + 0.14 * w, topLeft.y() + h * place.top, 0.72 * w,
                     place.height * h * (thickness * 0.92 + 0.08));
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    QColor faint = colour;
    faint.setAlphaF(0.45f);
    gradient.setColorAt(0, faint);
    gradient.setColorAt(0.18, colour);
    gradient.setColorAt(0.82, colour);
    gradient.setColorAt(1, faint);
    painter.fillRect(bar, gradient);
}

} // namespace

QImage drawToolIcon(BrushType brush, const QColor& colour, QSize size, double ratio) {
    QFile file(QString::fromLatin1(toolAsset(brush)));
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly)) {
        svg = file.readAll();
    }
    // The colour is put into the SVG text before parsing, as #rrggbb, so its alpha is dropped. If
    // the asset could not be opened the text is empty and the image stays transparent.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer renderer(svg);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so the renderer fills the raw device pixels: 28 x 116 at ratio 2 is a 56
    // x 232 image that still draws at 28 x 116.
    image.setDevicePixelRatio(ratio);
    return image;
}

BrushTypePicker::BrushTypePicker(DrawImageLayer& layer, QWidget* parent)
    : QWidget(parent), _layer(layer), _area(*this), _shown(layer.brush()) {
    setFixedHeight(kHeight);
    for (BrushType brush : kBrushTypes) {
        const bool selected = brush == layer.brush();
        auto& height = _heights[static_cast<std::size_t>(brush)];
        // Each controller starts at its resting height, so the first paint shows the selection
        // without an animation.
        height = std::make_unique<AnimationController>(kToolResize, selected ? kHeight : kLowered,
                                                       kLowered, kHeight);
        subscribe(*height, [this] { update(); });
    }
    _tap.onTapDown = [this](QPointF at) {
        _pressed = brushAt(at);
        update();
    };
    _tap.onTapCancel = [this] {
        _pressed.reset();
        update();
    };
    // The brush under the release point counts, not the one first pressed; a release between cells
    // selects nothing. Heights are left to follow(), so a brush changed elsewhere animates in the
    // same way.
    _tap.onTapUp = [this](QPointF at) {
        _pressed.reset();
        if (const auto brush = brushAt(at)) {
            _layer.setBrushType(*brush);
        }
        update();
    };
    _area.add(_tap);
    _unsubscribe = subscribe(layer, [this] { follow(); });
    // The order must match the numeric values of BrushType, as the loop below picks each name by
    // that index.
    static constexpr std::array<MediaControl, 5> names{
        MediaControl::brushPen, MediaControl::brushArrow, MediaControl::brushMarker,
        MediaControl::brushNeon, MediaControl::brushEraser};
    for (BrushType brush : kBrushTypes) {
        const auto index = static_cast<std::size_t>(brush);
        _spots[index] = new ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [name = names[index]] { return MediaHost::current().controlName(name); },
             .checked = [this, brush] { return _layer.brush() == brush; },
             .press = [this, brush] { _layer.setBrushType(brush); }},
            this);
    }
}

void BrushTypePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (BrushType brush : kBrushTypes) {
        placeSpot(_spots[static_cast<std::size_t>(brush)], cellOf(brush));
    }
}

BrushTypePicker::~BrushTypePicker() {
    // The callback captures this and the layer is not owned here, so the subscription must end
    // before the picker does.
    _unsubscribe();
    _area.remove(_tap);
}

void BrushTypePicker::follow() {
    // The layer also notifies for changes that leave the brush alone; those just repaint and do
    // not restart the animations.
    if (_layer.brush() != _shown) {
        _shown = _layer.brush();
        for (BrushType brush : kBrushTypes) {
            _heights[static_cast<std::size_t>(brush)]->animateTo(
                brush == _shown ? kHeight : kLowered, kToolResize, Curves::easeOut);
        }
    }
    update();
}

double BrushTypePicker::toolHeight(BrushType brush) const {
    return _heights[static_cast<std::size_t>(brush)]->value();
}

// At a width of 260 the gap is (260 - 160) / 5 = 20, so the cells start at 10, 62, 114, 166 and
// 218. Below 160 the gap turns negative and neighbouring cells overlap; brushAt then returns the
// first match.
QRectF BrushTypePicker::cellOf(BrushType brush) const {
    // Spread evenly: equal space around each cell.
    const double gap = (width() - 5.0 * kToolCellWidth) / 5.0;
    const double left = gap / 2 + static_cast<int>(brush) * (kToolCellWidth + gap);
    return QRectF(left, 0, kToolCellWidth, kHeight);
}

std::optional<BrushType> BrushTypePicker::brushAt(QPointF at) const {
    for (BrushType brush : kBrushTypes) {
        if (cellOf(brush).contains(at)) {
            return brush;
        }
    }
    return std::nullopt;
}

void BrushTypePicker::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    // The fade needs a layer of its own: the mask multiplies whatever is already in its target, so
    // painting straight onto the widget would fade the background along with the tools.
    QImage row((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    row.setDevicePixelRatio(ratio);
    {
        QPainter painter(&row);
        painter.setRenderHint(QPainter::Antialiasing);
        for (BrushType brush : kBrushTypes) {
            const QColor colour = brush == BrushType::eraser ? QColor::fromRgba(kEraserToolColor)
                                                             : _layer.colorOf(brush);
            const double h = toolHeight(brush);
            const QRectF cell = cellOf(brush);
            // Tools are aligned by their bottoms, so a growing height raises the top while the
            // foot stays in place.
            const QPointF topLeft(cell.center().x() - kToolWidth / 2, cell.bottom() - h);
            painter.setOpacity(_pressed == brush ? 0.8 : 1.0);
            // The icon is rasterised at the next whole height and squeezed into the exact one: h =
            // 107.3 renders 108 rows, which keeps the animation smooth.
            painter.drawImage(QRectF(topLeft, QSizeF(kToolWidth, h)),
                              drawToolIcon(brush, colour, QSize(28, qCeil(h)), ratio));
            if (const auto band = bandOf(brush)) {
                paintThicknessBand(painter, topLeft, h, colour, _layer.normalizedThickness(),
                                   *band);
            }
        }
        // The tools fade out over their lowest 16 units.
        painter.setOpacity(1);
        // Keeps the tools' pixels scaled by the mask's alpha; the mask's colour does not matter.
        // Opacity had to return to 1 first, or a pressed last tool would leave 0.8 in force and
        // dim the whole row.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, height());
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(kFadeStart, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), mask);
    }
    QPainter(this).drawImage(QPointF(0, 0), row);
}

} // namespace vexo
