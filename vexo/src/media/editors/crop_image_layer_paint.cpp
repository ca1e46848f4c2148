#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/media_host.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

// How the crop layer paints the picture, its backdrop, the crop frame and its grid, and the
// output image.
namespace vexo {
namespace {

constexpr double kCropLaidOut = 1e-9;
// The backdrop's blur, in view pixels.
constexpr double kCropBackdropSigma = 20.0;

// Device pixels per piece of a grid line: short enough that Qt blends each piece on this thread.
constexpr double kGridPiece = 32;

// Strokes the horizontal or vertical `line` with square ends, `width` wide. A translucent line the
// height of the view reaches Qt's blenders as hundreds of one-pixel spans, which Qt hands to its
// worker threads; waking them costs far more than the line. Where the painter maps axis to axis,
// the line is stroked in short pieces instead, cut at whole device pixels so that no pixel is
// blended twice.
void strokeInPieces(QPainter& painter, const QLineF& line, const QColor& colour, double width) {
    const QTransform toDevice = painter.worldTransform();
    const bool horizontal = line.dy() == 0;
    if (toDevice.type() > QTransform::TxScale || (!horizontal && line.dx() != 0)) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(line);
        return;
    }
    // A square end is a flat end half the width further on.
    const QLineF device = toDevice.map(line);
    const double half =
        width / 2 * (horizontal ? std::abs(toDevice.m11()) : std::abs(toDevice.m22()));
    const QPointF along = (device.p2() - device.p1()) / std::max(1e-12, device.length());
    const QPointF from = device.p1() - along * half;
    const QPointF to = device.p2() + along * half;
    const auto coordinate = [horizontal](QPointF point) {
        return horizontal ? point.x() : point.y();
    };
    const double end = coordinate(to);
    const double direction = end >= coordinate(from) ? 1.0 : -1.0;
    const QTransform toFrame = toDevice.inverted();
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    QPointF pieceStart = from;
    double at = coordinate(from);
    while ((end - at) * direction > 0) {
        const double next = direction > 0
                                ? std::min(end, (std::floor(at / kGridPiece) + 1) * kGridPiece)
                                : std::max(end, (std::ceil(at / kGridPiece) - 1) * kGridPiece);
        const QPointF pieceEnd = horizontal ? QPointF(next, from.y()) : QPointF(from.x(), next);
        painter.drawLine(toFrame.map(pieceStart), toFrame.map(pieceEnd));
        pieceStart = pieceEnd;
        at = next;
    }
}

// A frame drawn from a copy that no longer serves asks for another this long after, which
// remakes the copy if the picture has stopped by then.
constexpr std::chrono::milliseconds kSharpenDelay{150};

// The device's extent in the painter's logical pixels: a widget measures itself in those, an
// image in device pixels.
QRectF logicalExtentOf(const QPaintDevice& device) {
    const double perLogical =
        device.devType() == QInternal::Widget ? 1.0 : device.devicePixelRatioF();
    return QRectF(0, 0, device.width() / perLogical, device.height() / perLogical);
}

// Draws `image` into `target` a band of device rows at a time. Qt's raster engine hands a draw
// of more than about a hundred spans to its thread pool, and on a machine with many cores waking
// those threads every frame costs more than the drawing itself; a band of 16 device rows yields
// fewer spans (a turned image adds a few a row at its edges, a clip with a hole one more), so it
// is drawn on this thread.
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image) {
    const QPaintDevice* device = painter.device();
    if (!device) {
        painter.drawImage(target, image);
        return;
    }
    constexpr double kBandDeviceRows = 16;
    // Whole logical rows, so that neighbouring bands meet on the same device row.
    const int band = std::max(1, int(kBandDeviceRows / device->devicePixelRatioF()));
    const QTransform toLogical = painter.worldTransform();
    const QRect rows =
        toLogical.mapRect(target).intersected(logicalExtentOf(*device)).toAlignedRect();
    for (int top = rows.top(); top <= rows.bottom(); top += band) {
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setClipRect(QRect(rows.left(), top, rows.width(), band), Qt::IntersectClip);
        painter.setWorldTransform(toLogical);
        painter.drawImage(target, image);
        painter.restore();
    }
}

} // namespace

void CropImageLayer::placeImage(QPainter& painter, const UserTransform& transform,
                                double swing) const {
    const double w = _imageSize.width();
    const double h = _imageSize.height();
    painter.translate(w / 2, h / 2);
    if (swing != 0.0) {
        // A turn about the vertical axis seen in perspective (the eye W away), about the vertical
        // line through the crop centre: the picture swings over into its mirror image.
        const double axis = _crop.center().x() - w / 2;
        painter.translate(axis, 0);
        painter.setTransform(QTransform(std::cos(swing), 0, std::sin(swing) / w, 0, 1, 0, 0, 0, 1),
                             true);
        painter.translate(-axis, 0);
    }
    painter.setTransform(transform.matrix(), true);
    painter.translate(-w / 2, -h / 2);
}

bool CropImageLayer::pictureMoving() const {
    return _pinching || _draggingHandle || _turningDial || _renderAnimator->isAnimating() ||
           _flipAnimator->isAnimating() || _settleAnimator->isAnimating();
}

ViewCopyNeed CropImageLayer::viewCopyNeed(const QPainter& painter) const {
    const QRectF whole(QPointF(0, 0), _imageSize);
    const QPaintDevice* device = painter.device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    const QRectF view = device ? logicalExtentOf(*device) : whole;

    // Where the painter puts the unswung picture: the swing only ever narrows it.
    const QTransform sourceToView =
        QTransform::fromTranslate(-_imageSize.width() / 2, -_imageSize.height() / 2) *
        _render.matrix() *
        QTransform::fromTranslate(_imageSize.width() / 2, _imageSize.height() / 2) *
        painter.worldTransform();
    const double viewPerSource = std::sqrt(std::abs(sourceToView.m11() * sourceToView.m22() -
                                                    sourceToView.m12() * sourceToView.m21()));
    QRectF visible = whole;
    if (_flipAngle == 0.0 && sourceToView.isInvertible()) {
        visible = sourceToView.inverted().mapRect(view).intersected(whole);
    }
    return ViewCopyNeed{visible, viewPerSource * ratio,
                        view.width() * view.height() * ratio * ratio};
}

void CropImageLayer::refreshViewCopy(const ViewCopyNeed& need, double cameraScale) {
    if (!_viewCopy.serves(need)) {
        if (_viewCopy.isNull() || !pictureMoving()) {
            _viewCopy.remake(need);
        } else if (!_sharpenTimer || !_sharpenTimer->isActive()) {
            _sharpenTimer = timers().oneShot(kSharpenDelay, [this] {
                if (!disposed()) {
                    notifyListeners();
                }
            });
        }
    }
    if (cameraScale != _backdropCameraScale || _viewCopy.reducedKey() != _backdropReducedKey) {
        blurBackdrop(cameraScale);
    }
}

void CropImageLayer::blurBackdrop(double cameraScale) {
    _backdropCameraScale = cameraScale;
    _backdropReducedKey = _viewCopy.reducedKey();
    // 20 view pixels in reduced pixels: the reduced copy holds `reducedScale` pixels per frame
    // pixel where the camera puts `cameraScale` view pixels.
    const double sigma = kCropBackdropSigma * _viewCopy.reducedScale() / cameraScale;
    _viewBackdrop = blurImage(_viewCopy.reduced(), sigma, BlurEdge::decal);
    QPainter dim(&_viewBackdrop);
    dim.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    dim.fillRect(_viewBackdrop.rect(), QColor(0, 0, 0, 0xB3));
}

bool CropImageLayer::clipOutsideCrop(QPainter& painter) const {
    const QTransform toDevice = painter.worldTransform();
    if (!_viewCopy.opaque() || toDevice.type() > QTransform::TxScale) {
        return false;
    }
    // The crop in the painter's untransformed pixels, shrunk to whole pixels and by one more, so
    // that the crop's own edge pixels still have the guide under them.
    const QRectF crop = toDevice.mapRect(_crop);
    const QRect hole(QPoint(static_cast<int>(std::ceil(crop.left())) + 1,
                            static_cast<int>(std::ceil(crop.top())) + 1),
                     QPoint(static_cast<int>(std::floor(crop.right())) - 2,
                            static_cast<int>(std::floor(crop.bottom())) - 2));
    if (hole.isEmpty()) {
        return false;
    }
    constexpr int kFar = 1 << 20;
    painter.setWorldTransform(QTransform());
    painter.setClipRegion(QRegion(-kFar, -kFar, 2 * kFar, 2 * kFar).subtracted(hole),
                          Qt::IntersectClip);
    painter.setWorldTransform(toDevice);
    return true;
}

void CropImageLayer::paintViewport(QPainter& painter, const QTransform& camera) {
    const double s = camera.m11();
    if (std::abs(s) < kCropLaidOut) {
        return;
    }
    const QRectF frame(QPointF(0, 0), _imageSize);
    painter.save();
    painter.setTransform(camera, true);
    const ViewCopyNeed need = viewCopyNeed(painter);
    refreshViewCopy(need, std::abs(s));
    const QRectF copied(_viewCopy.region());

    // The guide and the backdrop show only around the crop, which covers them inside.
    painter.save();
    clipOutsideCrop(painter);
    placeImage(painter, _render, _flipAngle);
    painter.setOpacity(0x73 / 255.0);
    if (_viewCopy.covers(need.visible)) {
        drawImageInBands(painter, copied, _viewCopy.image());
    } else {
        drawImageInBands(painter, frame, _viewCopy.reduced());
    }
    if (_backdropOpacity > 0) {
        painter.setOpacity(_backdropOpacity);
        drawImageInBands(painter, frame, _viewBackdrop);
    }
    painter.restore();

    painter.save();
    painter.setClipRect(_crop, Qt::IntersectClip);
    placeImage(painter, _render, _flipAngle);
    if (!_viewCopy.covers(need.visible)) {
        drawImageInBands(painter, frame, _viewCopy.reduced());
    }
    drawImageInBands(painter, copied, _viewCopy.image());
    painter.restore();

    paintFrameAndGrid(painter, 1.0 / s);
    painter.restore();
}

void CropImageLayer::paintFrameAndGrid(QPainter& painter, double p) const {
    const QColor onMedia = MediaHost::current().onMedia();
    const double l = _crop.left();
    const double t = _crop.top();
    const double r = _crop.right();
    const double b = _crop.bottom();
    const double arm = 16 * p;

    QPainterPath marks;
    marks.moveTo(l, t + arm);
    marks.lineTo(l, t);
    marks.lineTo(l + arm, t);
    marks.moveTo(r - arm, t);
    marks.lineTo(r, t);
    marks.lineTo(r, t + arm);
    marks.moveTo(r, b - arm);
    marks.lineTo(r, b);
    marks.lineTo(r - arm, b);
    marks.moveTo(l + arm, b);
    marks.lineTo(l, b);
    marks.lineTo(l, b - arm);
    painter.strokePath(marks, QPen(onMedia, 2 * p, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    const QRectF inner = _crop.adjusted(p, p, -p, -p);
    if (_gridOpacity > 0) {
        QColor gridColour = onMedia;
        gridColour.setAlphaF(onMedia.alphaF() * std::clamp(_gridOpacity, 0.0, 1.0));
        for (const double f : {1.0 / 3, 2.0 / 3}) {
            const double y = inner.top() + inner.height() * f;
            const double x = inner.left() + inner.width() * f;
            strokeInPieces(painter, QLineF(inner.left(), y, inner.right(), y), gridColour, 0.5 * p);
            strokeInPieces(painter, QLineF(x, inner.top(), x, inner.bottom()), gridColour, 0.5 * p);
        }
    }
    painter.setPen(QPen(onMedia, p));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inner);
}

void CropImageLayer::paintExportOf(QPainter& painter, const QImage& image) const {
    painter.save();
    painter.translate(-_crop.left(), -_crop.top());
    painter.setClipRect(_crop, Qt::IntersectClip);
    placeImage(painter, _model, 0.0);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

QTransform CropImageLayer::exportMatrix() const {
    const double w = _imageSize.width();
    const double h = _imageSize.height();
    return QTransform::fromTranslate(-w / 2, -h / 2) * _model.matrix() *
           QTransform::fromTranslate(w / 2 - _crop.left(), h / 2 - _crop.top());
}

QPointF CropImageLayer::viewportToSource(QPointF point, const QTransform& camera) const {
    const double s = camera.m11();
    if (std::abs(s) < kCropLaidOut) {
        return point;
    }
    const QPointF half(_imageSize.width() / 2, _imageSize.height() / 2);
    const QPointF q((point.x() - camera.dx()) / s - half.x(),
                    (point.y() - camera.dy()) / s - half.y());
    return _model.matrix().inverted().map(q) + half;
}

} // namespace vexo
