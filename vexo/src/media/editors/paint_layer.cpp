/*
 * Paints into an offscreen image and draws it back onto a target painter's device. The constructor
 * works out the device rectangle and sets up a painter with a matching transform; callers then
 * paint through painter() or paintInBands() and end with finish(), take() or the destructor.
 * Clearing is put off until first use, and the cleared flag is shared by all these paths, so
 * earlier painting is never wiped. An empty rectangle leaves the image null, and the later steps
 * then draw nothing.
 */
#include "vexo/src/media/editors/paint_layer.h"

#include <QPaintDevice>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vexo {

QRect PaintLayer::deviceArea(const QPainter& target) {
    const QPaintDevice* device = target.device();
    const double ratio = device->devicePixelRatioF();
    // Width and height are logical, so 101 at a ratio of 1.5 gives 151.5, rounded up to 152 to
    // cover the partial pixel.
    return {0, 0, qCeil(device->width() * ratio), qCeil(device->height() * ratio)};
}

QRect PaintLayer::deviceRectFor(const QPainter& target, const QRectF& bounds,
                                const std::optional<QRect>& within) {
    const QRect mapped = target.deviceTransform().mapRect(bounds).toAlignedRect();
    if (within) {
        return mapped & *within;
    }
    QRect rect = mapped & deviceArea(target);
    // Without clipping Qt reports an empty clip rectangle, which would wrongly empty the layer,
    // hence the test. The clip is in the painter's coordinates and has to be mapped like the
    // bounds.
    if (target.hasClipping()) {
        const QRectF clip = target.clipBoundingRect();
        rect &= target.deviceTransform().mapRect(clip).toAlignedRect();
    }
    return rect;
}

PaintLayer::PaintLayer(QPainter& target, const QRectF& bounds, double resolution,
                       const std::optional<QRect>& within)
    : _target(target), _deviceRect(deviceRectFor(target, bounds, within)), _resolution(resolution) {
    const QRect rect = _deviceRect;
    if (rect.isEmpty()) {
        return;
    }
    const QSize size(std::max(1, qCeil(rect.width() * resolution)),
                     std::max(1, qCeil(rect.height() * resolution)));
    _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    _painter.begin(&_image);
    _painter.setRenderHints(target.renderHints());
    // Applied left to right: to device pixels, then the layer's corner to the origin, then down to
    // the layer's resolution.
    _painter.setTransform(target.deviceTransform() *
                          QTransform::fromTranslate(-rect.left(), -rect.top()) *
                          QTransform::fromScale(resolution, resolution));
}

void PaintLayer::clear() {
    if (!_cleared) {
        _cleared = true;
        _image.fill(Qt::transparent);
    }
}

PaintLayer::~PaintLayer() {
    // take() also sets this flag, so a layer whose image was handed over draws nothing here.
    if (!_finished) {
        finish();
    }
}

namespace {

// Bands smaller than this are not worth a thread of their own.
constexpr qsizetype kPixelsPerBand = 1 << 20;

int bandCountFor(QSize size) {
    const qsizetype pixels = qsizetype(size.width()) * size.height();
    // hardware_concurrency() may return 0 when the count is unknown, and the clamp below needs an
    // upper limit of at least 1. For example, 4000 by 3000 pixels allow 11 bands, cut to 8 on 8
    // threads.
    const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    return static_cast<int>(std::clamp<qsizetype>(pixels / kPixelsPerBand, 1, threads));
}

} // namespace

void PaintLayer::paintInBands(const std::function<void(QPainter&, const QRect&)>& paint,
                              int bands) {
    if (_image.isNull()) {
        return;
    }
    // No more bands than rows, so each band has at least one row.
    const int count = std::clamp(bands > 0 ? bands : bandCountFor(_image.size()), 1,
                                 std::max(1, _image.height()));
    if (count == 1) {
        paint(painter(), _image.rect());
        return;
    }
    // Each band is an image of its own over the layer's rows, so that each painter fills only
    // its band; the layer's painter stays idle meanwhile.
    uchar* const pixels = _image.bits();
    // Read and set once before any thread starts: bands wipe their own rows only if nothing was
    // painted into the layer earlier.
    const bool cleared = std::exchange(_cleared, true);
    const QTransform transform = _painter.transform();
    const QPainter::RenderHints hints = _painter.renderHints();
    const auto paintBand = [&](int index) {
        // Neighbouring bands compute the same border, so rows are neither skipped nor shared: 10
        // rows in 3 bands split at 3 and 6, giving 3, 3 and 4.
        const int top = _image.height() * index / count;
        const int bottom = _image.height() * (index + 1) / count;
        QImage band(pixels + qsizetype(top) * _image.bytesPerLine(), _image.width(), bottom - top,
                    _image.bytesPerLine(), _image.format());
        if (!cleared) {
            band.fill(Qt::transparent);
        }
        QPainter painter(&band);
        painter.setRenderHints(hints);
        // Row `top` of the layer is row 0 of the band, so the transform moves up by that much, and
        // the whole layer's rectangle below starts at -top.
        painter.setTransform(transform * QTransform::fromTranslate(0, -top));
        paint(painter, _image.rect().translated(0, -top));
    };
    // A jthread joins when destroyed, so every band is done on return, before the locals that
    // paintBand refers to go away. The calling thread paints band 0 itself.
    std::vector<std::jthread> others;
    others.reserve(static_cast<std::size_t>(count - 1));
    for (int index = 1; index < count; ++index) {
        others.emplace_back(paintBand, index);
    }
    paintBand(0);
}

QImage PaintLayer::take() {
    // A layer that was never painted still holds unwritten memory, so it is cleared before it is
    // handed out. The painter must end before its image is moved away.
    clear();
    _finished = true;
    if (_painter.isActive()) {
        _painter.end();
    }
    return std::exchange(_image, QImage());
}

void PaintLayer::finish() {
    const QImage image = take();
    if (image.isNull()) {
        return;
    }
    if (_resolution == 1.0) {
        composite(_target, image, _deviceRect.topLeft());
    } else {
        composite(_target, image, _deviceRect);
    }
}

namespace {

// Draws `image` (or only `part` of it) at its native size with its top-left at `deviceOrigin`.
void drawAtDevicePixels(QPainter& target, const QImage& image, QPoint deviceOrigin,
                        const std::optional<QRect>& part) {
    const double ratio = target.device()->devicePixelRatioF();
    target.save();
    target.resetTransform();
    QImage scaled = image;
    // With the transform reset, coordinates are still logical. Giving the image the device's ratio
    // makes one image pixel one device pixel, and origins are divided to match: device (10, 6) at
    // ratio 2 is (5, 3).
    scaled.setDevicePixelRatio(ratio);
    if (part) {
        target.drawImage(QPointF(deviceOrigin + part->topLeft()) / ratio, scaled, QRectF(*part));
    } else {
        target.drawImage(QPointF(deviceOrigin) / ratio, scaled);
    }
    target.restore();
}

} // namespace

void PaintLayer::composite(QPainter& target, const QImage& image, QPoint deviceOrigin) {
    drawAtDevicePixels(target, image, deviceOrigin, std::nullopt);
}

void PaintLayer::composite(QPainter& target, const QImage& image, QPoint deviceOrigin,
                           const QRect& part) {
    drawAtDevicePixels(target, image, deviceOrigin, part);
}

void PaintLayer::composite(QPainter& target, const QImage& image, const QRect& deviceRect) {
    const double ratio = target.device()->devicePixelRatioF();
    target.save();
    target.resetTransform();
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    target.drawImage(
        QRectF(QPointF(deviceRect.topLeft()) / ratio, QSizeF(deviceRect.size()) / ratio), image);
    target.restore();
}

double deviceScaleOf(const QPainter& painter) {
    // The determinant is the area factor, so its root is the mean scale: 2 by 2 gives 2, and so
    // does 1 by 4. The absolute value admits mirrored transforms.
    return std::sqrt(std::abs(painter.deviceTransform().determinant()));
}

} // namespace vexo
