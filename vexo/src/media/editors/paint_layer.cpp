#include "vexo/src/media/editors/paint_layer.h"

#include <QPaintDevice>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {

QRect PaintLayer::deviceRectFor(const QPainter& target, const QRectF& bounds) {
    const QPaintDevice* device = target.device();
    const double ratio = device->devicePixelRatioF();
    const QRect deviceArea(0, 0, qCeil(device->width() * ratio), qCeil(device->height() * ratio));
    QRect rect = target.deviceTransform().mapRect(bounds).toAlignedRect() & deviceArea;
    if (target.hasClipping()) {
        const QRectF clip = target.clipBoundingRect();
        rect &= target.deviceTransform().mapRect(clip).toAlignedRect();
    }
    return rect;
}

PaintLayer::PaintLayer(QPainter& target, const QRectF& bounds, double resolution)
    : _target(target), _deviceRect(deviceRectFor(target, bounds)), _resolution(resolution) {
    const QRect rect = _deviceRect;
    if (rect.isEmpty()) {
        return;
    }
    const QSize size(std::max(1, qCeil(rect.width() * resolution)),
                     std::max(1, qCeil(rect.height() * resolution)));
    _image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
    _painter.begin(&_image);
    _painter.setRenderHints(target.renderHints());
    _painter.setTransform(target.deviceTransform() *
                          QTransform::fromTranslate(-rect.left(), -rect.top()) *
                          QTransform::fromScale(resolution, resolution));
}

PaintLayer::~PaintLayer() {
    if (!_finished) {
        finish();
    }
}

QImage PaintLayer::take() {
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

void PaintLayer::composite(QPainter& target, const QImage& image, QPoint deviceOrigin) {
    const double ratio = target.device()->devicePixelRatioF();
    target.save();
    target.resetTransform();
    QImage scaled = image;
    scaled.setDevicePixelRatio(ratio);
    target.drawImage(QPointF(deviceOrigin) / ratio, scaled);
    target.restore();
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
    return std::sqrt(std::abs(painter.deviceTransform().determinant()));
}

} // namespace vexo
