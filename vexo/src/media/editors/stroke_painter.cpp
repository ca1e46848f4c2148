/*
 * Turns the sampled points of a stroke into pixels, with a different method for each family of
 * brushes. Pen, arrow and eraser fill a tapered outline that follows the width at each point,
 * while marker and neon draw one smoothed centre line at a constant width. Overlapping translucent
 * pieces and halos are first drawn into a PaintLayer and then laid onto the canvas once. The
 * bounds computed by reach() repeat the widths, blur spread and arrow arms used in painting, so a
 * change to one must be carried into the other.
 */
#include "vexo/src/media/editors/stroke_painter.h"

#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/tapered_stroke.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// Multiplied by the neon base length, this gives the blur's deviation in source pixels; reach()
// and paintHalo() must share it or halos would outgrow their bounds.
constexpr double kHaloSigmaFactor = 1.9;
constexpr double kHaloAlpha = 0.87;
// Radians to either side of the shaft: about 26 degrees each, so the head opens about 52 degrees.
constexpr double kArrowSpread = 0.45;
// Blurs up to this deviation (device pixels) are drawn at full resolution.
constexpr double kFullResolutionSigma = 8;

QPen roundPen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Linear in each channel, alpha included: `t` 0 gives `a` and 1 gives `b`. From a white core to a
// pure red glow at 0.25, green goes from 1 to 0.75.
QColor mixNeonColor(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())),
                            static_cast<float>(mix(a.alphaF(), b.alphaF())));
}

// Scales the alpha the colour already has instead of replacing it: 0.6 scaled by 0.5 becomes 0.3.
QColor withAlphaScaled(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

} // namespace

void StrokePainter::paint(QPainter& painter, const std::vector<StrokePoint>& points,
                          const StrokeLook& look) const {
    if (points.empty()) {
        return;
    }
    // One point has no direction, so the tapered outline would have no pieces and nothing would
    // show; a tap is drawn as a dot instead.
    if (points.size() == 1) {
        paintDot(painter, points.front().position, look);
        return;
    }
    switch (look.brush) {
    case BrushType::eraser:
        paintTapered(painter, points, Qt::white, look, true);
        break;
    case BrushType::neon:
        paintNeon(painter, points, look);
        break;
    case BrushType::marker:
        paintMarker(painter, points, look);
        break;
    case BrushType::pen:
        paintTapered(painter, points, look.color, look, false);
        break;
    case BrushType::arrow:
        paintTapered(painter, points, look.color, look, false);
        // A stroke still being drawn comes without `look.stroke`, so it shows the shaft alone.
        if (look.stroke != nullptr && look.stroke->isArrow) {
            paintArrowHead(painter, *look.stroke);
        }
        break;
    }
}

QRectF StrokePainter::reach(const std::vector<StrokePoint>& points, const StrokeLook& look) const {
    if (points.empty()) {
        return {};
    }
    // The centre line: the points (a resampled outline stays within their hull) and the spline
    // through them, which may swing past them.
    QRectF centre = smoothCenterPath(points).controlPointRect();
    double widest = 0;
    for (const StrokePoint& point : points) {
        // QSizeF() is the invalid size of -1 by -1, not zero. A zero-sized rectangle would count
        // as null and the union would ignore it; this one adds the point and a pixel up and left
        // of it.
        centre |= QRectF(point.position, QSizeF());
        widest = std::max(widest, point.width);
    }
    // A tapered outline is at most as wide as its widest point or the thickness; the halo
    // stroke is twice the thickness and its blur spreads three deviations further.
    double spread = std::max(widest / 2, look.thickness);
    // The thickness already in `spread` is half the halo stroke, and also the radius of a neon
    // dot's disc. With a base of 10 the blur adds 3 * 10 * 1.9 = 57 source pixels.
    if (look.brush == BrushType::neon) {
        const NeonLengths lengths = neonRenderConstants(_imageSize);
        spread += 3 * lengths.base * kHaloSigmaFactor + lengths.middle / 2;
    }
    QRectF bounds = centre.adjusted(-spread, -spread, spread, spread);
    // A square around the tip holds the arms whatever their angle. It uses their full length, not
    // `arrowProgress`, so it need not change while the head grows.
    if (look.stroke != nullptr && look.stroke->isArrow && look.stroke->arrowTip) {
        const double arm = arrowArmLength(look.stroke->thickness, _imageSize) + spread;
        bounds |= QRectF(*look.stroke->arrowTip - QPointF(arm, arm), QSizeF(2 * arm, 2 * arm));
    }
    // A pixel to spare for rounding on the way to the device.
    return bounds.adjusted(-1, -1, 1, 1);
}

void StrokePainter::paintDot(QPainter& painter, QPointF at, const StrokeLook& look) const {
    if (look.brush == BrushType::neon) {
        paintNeonDot(painter, at, look);
        return;
    }
    // A dot takes the nominal thickness; the smoothed width of its single point is not used.
    const double r = look.thickness * 0.5;
    painter.save();
    painter.setPen(Qt::NoPen);
    if (look.brush == BrushType::eraser) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setBrush(Qt::white);
    } else {
        // A dot keeps the colour's full alpha, the marker's too.
        painter.setBrush(look.color);
    }
    painter.drawEllipse(at, r, r);
    painter.restore();
}

void StrokePainter::paintTapered(QPainter& painter, const std::vector<StrokePoint>& points,
                                 const QColor& color, const StrokeLook& look, bool clear) const {
    const std::vector<QPainterPath> pieces =
        taperedStrokePieces(points, look.thickness, look.tailFactor);
    if (pieces.empty()) {
        return;
    }
    painter.save();
    if (clear) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    }
    // Painting an opaque colour or clearing twice changes nothing, so overlapping pieces may go
    // straight to the canvas. At alpha 0.5 an overlap would come out at 0.75, which is why
    // translucent colours take the other branch.
    if (clear || color.alpha() == 255) {
        for (const QPainterPath& piece : pieces) {
            painter.fillPath(piece, color);
        }
    } else {
        fillTranslucent(painter, pieces, color);
    }
    painter.restore();
}

void StrokePainter::fillTranslucent(QPainter& painter, const std::vector<QPainterPath>& pieces,
                                    const QColor& color) {
    // Pieces overlap; filled opaque in a layer of their own and laid down once at the colour's
    // alpha, the stroke is as even as one fill would make it.
    QRectF bounds;
    for (const QPainterPath& piece : pieces) {
        bounds |= piece.controlPointRect();
    }
    // The new opacity stays on the painter after this method, and the restore() in paintTapered()
    // undoes it. It multiplies what was there: 0.5 under a colour of alpha 0.5 gives 0.25.
    painter.setOpacity(painter.opacity() * color.alphaF());
    PaintLayer layer(painter, bounds);
    if (layer.isEmpty()) {
        return;
    }
    // The painter's opacity now carries the alpha; left in the colour too, it would count twice.
    QColor opaque = color;
    opaque.setAlpha(255);
    for (const QPainterPath& piece : pieces) {
        layer.painter().fillPath(piece, opaque);
    }
    layer.finish();
}

void StrokePainter::paintMarker(QPainter& painter, const std::vector<StrokePoint>& points,
                                const StrokeLook& look) const {
    // One path at half alpha: the line does not darken where it crosses itself.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(withAlphaScaled(look.color, 0.5), look.thickness));
    painter.drawPath(smoothCenterPath(points));
    painter.restore();
}

void StrokePainter::paintNeon(QPainter& painter, const std::vector<StrokePoint>& points,
                              const StrokeLook& look) const {
    const auto [core, glow] = neonColors(look.color);
    const NeonLengths lengths = neonRenderConstants(_imageSize);
    const QPainterPath path = smoothCenterPath(points);
    // Painted from the bottom up: halo, tinted middle line, then core. The middle line's width
    // depends on the image size alone, so an opaque core that is thicker hides it.
    paintHalo(painter, path, core, glow, 2 * look.thickness);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(mixNeonColor(core, glow, 0.25), lengths.middle));
    painter.drawPath(path);
    painter.setPen(roundPen(core, look.thickness));
    painter.drawPath(path);
    painter.restore();
}

void StrokePainter::paintNeonDot(QPainter& painter, QPointF at, const StrokeLook& look) const {
    const auto [core, glow] = neonColors(look.color);
    QPainterPath disc;
    // A radius of one thickness makes the disc as wide as the halo stroke of a longer line; the
    // zero stroke width below has paintHalo() fill it.
    disc.addEllipse(at, look.thickness, look.thickness);
    paintHalo(painter, disc, core, glow, 0);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    const double r = look.thickness * 0.5;
    painter.drawEllipse(at, r, r);
    painter.restore();
}

void StrokePainter::paintHalo(QPainter& painter, const QPainterPath& shape, const QColor& core,
                              const QColor& glow, double strokeWidth) const {
    const double sigma = neonRenderConstants(_imageSize).base * kHaloSigmaFactor;
    const double reach = strokeWidth / 2 + 3 * sigma;
    // A wide blur hides any detail finer than a few pixels, so the halo is drawn and blurred at
    // a fraction of the device's resolution: a sixteenth of the pixels to fill, blur and tint.
    const double deviceSigma = sigma * deviceScaleOf(painter);
    const double resolution = deviceSigma > kFullResolutionSigma ? 0.25 : 1.0;
    PaintLayer layer(painter, shape.boundingRect().adjusted(-reach, -reach, reach, reach),
                     resolution, _haloArea);
    if (layer.isEmpty()) {
        return;
    }
    QPainter& canvas = layer.painter();
    if (strokeWidth > 0) {
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(roundPen(core, strokeWidth));
        canvas.drawPath(shape);
    } else {
        canvas.fillPath(shape, core);
    }
    // Fetched before take() hands the image over; composite() needs it to place the halo, which
    // may have fewer pixels than the area it covers.
    const QRect deviceRect = layer.deviceRect();
    QImage halo = blurImage(layer.take(), deviceSigma * resolution);
    {
        QPainter tint(&halo);
        // SourceIn keeps the blurred alpha as a mask and replaces the colour, so only the core's
        // alpha matters to the halo. Alpha 0.5 under an opaque glow becomes 0.435. The inner scope
        // ends this painter before the image is composited.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(halo.rect(), withAlphaScaled(glow, kHaloAlpha));
    }
    PaintLayer::composite(painter, halo, deviceRect);
}

void StrokePainter::paintArrowHead(QPainter& painter, const Stroke& stroke) const {
    // Written as a negated comparison so that a NaN progress is turned away as well as zero.
    if (!stroke.arrowTip || !stroke.arrowAngle || !(stroke.arrowProgress > 0)) {
        return;
    }
    const double arm = arrowArmLength(stroke.thickness, _imageSize);
    const double last = stroke.points.empty() || !(stroke.points.back().width > 0)
                            ? stroke.thickness
                            : stroke.points.back().width;
    // The head follows the shaft's final width but never falls below 0.36 of the thickness: for
    // thickness 10 and a last width of 4, 3 is raised to 3.6.
    const double width = std::max(0.75 * last, stroke.thickness * 0.2 * 1.8);
    const QPointF tip = *stroke.arrowTip;
    painter.save();
    painter.setPen(roundPen(stroke.color, width));
    for (const double side : {-kArrowSpread, kArrowSpread}) {
        const double angle = *stroke.arrowAngle + side;
        const QPointF end = tip + arm * QPointF(std::cos(angle), std::sin(angle));
        // Both arms grow outwards from the tip; at progress 0.5 each is drawn to half its length.
        painter.drawLine(tip, tip + (end - tip) * stroke.arrowProgress);
    }
    painter.restore();
}

} // namespace vexo
