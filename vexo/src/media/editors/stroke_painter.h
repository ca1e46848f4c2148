#pragma once

#include "vexo/src/media/editors/stroke_geometry.h"

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;
class QPainterPath;

namespace vexo {

// How to paint one stroke's points.
struct StrokeLook {
    BrushType brush = BrushType::pen;
    QColor color;
    double thickness = 1.0;
    // Below 1 thins the last eight points (a stroke that is still drying).
    double tailFactor = 1.0;
    // The finished stroke, for the arrow's head; none while the stroke is being drawn.
    const Stroke* stroke = nullptr;
};

// Paints the five brushes into a canvas in source pixels on an image of `imageSize`. The caller
// has opened a layer that holds only strokes, so the eraser's clear blend removes strokes and
// never the picture beneath.
class StrokePainter {
public:
    // Halos are blurred from what of a stroke lies within `haloArea` (device pixels), by
    // default the painter's device and clip; a painter over one band of a larger canvas passes
    // the canvas, so halos come out whole.
    explicit StrokePainter(QSizeF imageSize, std::optional<QRect> haloArea = std::nullopt)
        : _imageSize(imageSize), _haloArea(haloArea) {}

    void paint(QPainter& painter, const std::vector<StrokePoint>& points,
               const StrokeLook& look) const;
    // All that painting these points may touch, in source pixels.
    QRectF reach(const std::vector<StrokePoint>& points, const StrokeLook& look) const;

private:
    void paintDot(QPainter& painter, QPointF at, const StrokeLook& look) const;
    void paintTapered(QPainter& painter, const std::vector<StrokePoint>& points,
                      const QColor& color, const StrokeLook& look, bool clear) const;
    static void fillTranslucent(QPainter& painter, const std::vector<QPainterPath>& pieces,
                                const QColor& color);
    void paintMarker(QPainter& painter, const std::vector<StrokePoint>& points,
                     const StrokeLook& look) const;
    void paintNeon(QPainter& painter, const std::vector<StrokePoint>& points,
                   const StrokeLook& look) const;
    void paintNeonDot(QPainter& painter, QPointF at, const StrokeLook& look) const;
    void paintArrowHead(QPainter& painter, const Stroke& stroke) const;
    // The soft halo: `shape` filled (or stroked by `pen`) in the core colour, blurred, then
    // recoloured to the glow colour at 0.87 alpha.
    void paintHalo(QPainter& painter, const QPainterPath& shape, const QColor& core,
                   const QColor& glow, double strokeWidth) const;

    QSizeF _imageSize;
    std::optional<QRect> _haloArea;
};

} // namespace vexo
