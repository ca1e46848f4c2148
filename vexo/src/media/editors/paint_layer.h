#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>

namespace vexo {

// An offscreen compositing layer over part of a painter's device: a transparent image covering
// `bounds` (in the painter's current coordinates) clipped to the device and to the painter's
// clip, painted with the same transform, then drawn back in one go. What is painted into it can
// clear or recolour only what else is in it (an eraser clears strokes, never the picture below).
class PaintLayer {
public:
    // `resolution` below 1 keeps the layer at that fraction of the device's pixels (a halo that
    // is blurred anyway needs no more) and scales it up smoothly when drawn back. `within`
    // (device pixels) replaces the device and the clip as what bounds the layer: a painter over
    // one band of a larger canvas passes the canvas, so a blur sees past the band.
    PaintLayer(QPainter& target, const QRectF& bounds, double resolution = 1.0,
               const std::optional<QRect>& within = std::nullopt);
    ~PaintLayer();
    PaintLayer(const PaintLayer&) = delete;
    PaintLayer& operator=(const PaintLayer&) = delete;

    // Nothing of the bounds lies on the device: painting into the layer is pointless.
    bool isEmpty() const { return _deviceRect.isEmpty(); }
    // The layer's painter, in the target's coordinates at the time the layer was made.
    QPainter& painter() {
        clear();
        return _painter;
    }
    // Where the layer lies on the device, in device pixels.
    QRect deviceRect() const { return _deviceRect; }
    // Where a layer over `bounds` would lie, without making one.
    static QRect deviceRectFor(const QPainter& target, const QRectF& bounds,
                               const std::optional<QRect>& within = std::nullopt);
    // All of the target's device, in device pixels.
    static QRect deviceArea(const QPainter& target);

    // Paints the layer in horizontal bands at once, each on a thread of its own through a
    // painter with the layer's transform over a device that is only its band; `whole` is all of
    // the layer in that device's pixels (for blurs that must see past the band). `bands` 0 picks
    // a count by the layer's size. `paint` may share nothing but to read it. The pixels are those
    // of painting the layer whole.
    void paintInBands(const std::function<void(QPainter& painter, const QRect& whole)>& paint,
                      int bands = 0);

    // Ends painting and hands over the image (its origin at `deviceRect`, at the layer's
    // resolution).
    QImage take();
    // Ends painting and draws the image back onto the target (with the target's opacity).
    void finish();
    // Draws an image taken from a layer with the same device rectangle onto `target`.
    static void composite(QPainter& target, const QImage& image, QPoint deviceOrigin);
    // Draws only `part` (in the image's pixels) of such an image, where it lies.
    static void composite(QPainter& target, const QImage& image, QPoint deviceOrigin,
                          const QRect& part);
    // Draws an image taken from a layer of any resolution over `deviceRect` of `target`.
    static void composite(QPainter& target, const QImage& image, const QRect& deviceRect);

private:
    QPainter& _target;
    QRect _deviceRect;
    double _resolution = 1.0;
    QImage _image;
    QPainter _painter;
    bool _finished = false;
    // The image starts out unwritten; it is cleared to transparency before its first use, by
    // the bands in parallel when it is painted in bands.
    bool _cleared = false;
    void clear();
};

// The scale factor of a painter's device transform (for blurs measured in device pixels).
double deviceScaleOf(const QPainter& painter);

} // namespace vexo
