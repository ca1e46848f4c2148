#include "vexo/src/media/editors/crop_image_layer.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/editors/overshoot_spring_curve.h"
#include "vexo/src/media/media_host.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace vexo {

namespace {

constexpr double kCropLaidOut = 1e-9;
// The backdrop's blur, in view pixels.
constexpr double kCropBackdropSigma = 20.0;

QCoro::Task<> runAfterCropStep(Promise<void> promise, Weak<CropImageLayer> self,
                               std::function<void()> then, Promise<void> done) {
    co_await promise.result();
    if (self && !self->disposed()) {
        then();
    }
    done.complete();
}

Promise<void> completedCropStep() {
    Promise<void> done;
    done.complete();
    return done;
}

// Keeps the painted mirror while taking everything else from `next`.
UserTransform keepingFlip(const UserTransform& next, double flip) {
    UserTransform result = next;
    result.flip = flip;
    return result;
}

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

CropImageLayer::CropImageLayer(QImage image)
    : _image(std::move(image))
    , _imageSize(_image.size())
    , _crop(0, 0, _imageSize.width(), _imageSize.height())
    , _viewCopy(_image) {
    _renderAnimator = std::make_unique<Animator<UserTransform>>(
        Curves::easeInOut, [this] { return _render; },
        [this](const UserTransform& value) {
            _render = keepingFlip(value, _render.flip);
            notifyListeners();
        });
    _flipAnimator = std::make_unique<Animator<double>>(
        Curves::easeInOut, [this] { return _flipAngle; },
        [this](const double& value) {
            _flipAngle = value;
            notifyListeners();
        });
    _settleAnimator = std::make_unique<Animator<UserTransform>>(
        OvershootSpringCurve(), [this] { return _model; },
        [this](const UserTransform& value) { writeModel(value); });
    _gridAnimator = std::make_unique<Animator<double>>(
        Curves::easeInOut, [this] { return _gridOpacity; },
        [this](const double& value) {
            _gridOpacity = value;
            notifyListeners();
        });
    _backdropAnimator = std::make_unique<Animator<double>>(
        Curves::easeOut, [this] { return _backdropOpacity; },
        [this](const double& value) {
            _backdropOpacity = value;
            notifyListeners();
        });
    for (Dispose* animator :
         std::array<Dispose*, 5>{_renderAnimator.get(), _flipAnimator.get(), _settleAnimator.get(),
                                 _gridAnimator.get(), _backdropAnimator.get()}) {
        addDispose([animator] { animator->dispose(); });
    }
    addDispose([this] { _confirmTick.dispose(); });
}

CropImageLayer::~CropImageLayer() {
    dropWeak();
    dispose();
}

void CropImageLayer::dispose() {
    if (disposed()) {
        return;
    }
    _idleTimer.reset();
    _sharpenTimer.reset();
    EditLayer::dispose();
}

void CropImageLayer::setImageTransform(const UserTransform& transform) {
    writeModel(transform);
}

void CropImageLayer::writeModel(const UserTransform& transform) {
    _model = transform;
    modelChanged();
}

void CropImageLayer::modelChanged() {
    _render.flip = _model.flip;
    if (!_holdRender && !_renderAnimator->isAnimating()) {
        _render = _model;
    }
    notifyListeners();
}

void CropImageLayer::writeRender(const UserTransform& transform) {
    _render = keepingFlip(transform, _render.flip);
}

void CropImageLayer::setCrop(const QRectF& crop) {
    _crop = crop;
    notifyListeners();
}

double CropImageLayer::fillScale() const {
    return std::max(_crop.width() / _imageSize.width(), _crop.height() / _imageSize.height());
}

double CropImageLayer::coverageScale(double angle) const {
    const double c = std::abs(exactCos(angle));
    const double s = std::abs(exactSin(angle));
    const double w = _crop.width();
    const double h = _crop.height();
    return std::max((w * c + h * s) / _imageSize.width(), (w * s + h * c) / _imageSize.height());
}

UserTransform CropImageLayer::coveredTransform(const UserTransform& from, double angle,
                                               double wantedScale) const {
    UserTransform t = from;
    const double oldAngle = t.totalRotation();
    t.scale = std::max(wantedScale, coverageScale(angle));
    t.gestureScale = 1.0;
    t.rotation = angle;
    t.gestureRotation = 0.0;

    // Turn about the crop centre by the change of angle as seen on screen, so the image point
    // under the crop centre stays there while the angle changes.
    const QPointF half(_imageSize.width() / 2, _imageSize.height() / 2);
    const QPointF k = _crop.center() - half;
    const double delta = t.flip * (angle - oldAngle);
    const QPointF rel = t.translation - k;
    const double c = exactCos(delta);
    const double s = exactSin(delta);
    t.translation = k + QPointF(c * rel.x() - s * rel.y(), s * rel.x() + c * rel.y());

    // The smallest shift along the image's own axes that brings every crop corner inside it.
    const QTransform n = t.linear();
    const QTransform inverse = n.inverted();
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -minX;
    double minY = minX;
    double maxY = -minX;
    for (const QPointF& corner :
         {_crop.topLeft(), _crop.topRight(), _crop.bottomRight(), _crop.bottomLeft()}) {
        const QPointF u = inverse.map(corner - half - t.translation);
        minX = std::min(minX, u.x());
        maxX = std::max(maxX, u.x());
        minY = std::min(minY, u.y());
        maxY = std::max(maxY, u.y());
    }
    // A gap below a billionth of a pixel is rounding (a corner exactly on the image's edge
    // computed through the inverse), not a gap: shifting by it would only leave dust in the
    // translation of an exact quarter turn.
    auto correction = [](double low, double high, double halfExtent) {
        constexpr double kDust = 1e-9;
        double v = low < -halfExtent - kDust ? -halfExtent - low : 0.0;
        if (high + v > halfExtent + kDust) {
            v = halfExtent - high;
        }
        return v;
    };
    const double v = correction(minX, maxX, half.x());
    const double w = correction(minY, maxY, half.y());
    if (v != 0.0 || w != 0.0) {
        t.translation -= n.map(QPointF(v, w));
    }
    return t;
}

UserTransform CropImageLayer::currentCovered() const {
    return coveredTransform(_model, _model.totalRotation(), _model.effectiveScale());
}

Promise<void> CropImageLayer::settleToCoverage() {
    return _settleAnimator->animate(currentCovered(), std::nullopt, kSettleDuration);
}

void CropImageLayer::snapToCoverage() {
    _settleAnimator->cancel();
    writeModel(currentCovered());
}

void CropImageLayer::captureRotationFloor() {
    const double effective = _model.effectiveScale();
    if (_model.rotation == 0.0 || coverageScale(_model.totalRotation()) < effective) {
        _rotationFloor = effective;
    }
}

void CropImageLayer::setBackdrop(bool shown, bool instant) {
    const double target = shown ? 1.0 : 0.0;
    if (instant) {
        _backdropAnimator->cancel();
        _backdropOpacity = target;
        notifyListeners();
        return;
    }
    _backdropAnimator->animate(target, std::nullopt, kBackdropFade);
}

void CropImageLayer::beginInteraction(bool instantBackdrop) {
    _settleAnimator->cancel();
    _idleTimer.reset();
    _gridAnimator->animate(1.0, std::nullopt, kGridFade);
    setBackdrop(false, instantBackdrop);
}

void CropImageLayer::endInteraction() {
    settleToCoverage();
    _idleTimer = timers().oneShot(kIdleDelay, [this] {
        if (disposed()) {
            return;
        }
        _gridAnimator->animate(0.0, std::nullopt, kGridFade);
        setBackdrop(true, false);
        if (_cropPending) {
            confirmPendingCrop();
        }
    });
}

void CropImageLayer::confirmPendingCrop() {
    _cropPending = false;
    const double minWidth = _imageSize.width() / 10;
    const double minHeight = _imageSize.height() / 10;
    const double width = _crop.width();
    const double height = _crop.height();
    if (width < minWidth || height < minHeight) {
        double newWidth = 0;
        double newHeight = 0;
        if (width > height) {
            newWidth = std::max(minWidth, width);
            newHeight = height * newWidth / width;
        } else {
            newHeight = std::max(minHeight, height);
            newWidth = width * newHeight / height;
        }
        double left = _crop.left();
        double top = _crop.top();
        if (left + newWidth > _imageSize.width()) {
            left = _imageSize.width() - newWidth;
        }
        if (top + newHeight > _imageSize.height()) {
            top = _imageSize.height() - newHeight;
        }
        _crop = QRectF(left, top, newWidth, newHeight);
    }
    notifyListeners();
    _confirmTick.setValue(_confirmTick.value() + 1);
}

void CropImageLayer::setAspectRatio(std::optional<double> widthPerHeight) {
    const double w = _imageSize.width();
    const double h = _imageSize.height();
    if (!widthPerHeight) {
        _aspectLock.reset();
        _crop = QRectF(0, 0, w, h);
    } else {
        const double r = *widthPerHeight;
        _aspectLock = 1.0 / r;
        const QSizeF size = r >= w / h ? QSizeF(w, w / r) : QSizeF(h * r, h);
        _crop = QRectF(QPointF((w - size.width()) / 2, (h - size.height()) / 2), size);
    }
    setBackdrop(false, true);
    whenDone(settleToCoverage(), [this] { setBackdrop(true, true); });
    _cropPending = false;
    _confirmTick.setValue(_confirmTick.value() + 1);
    notifyListeners();
}

void CropImageLayer::flipHorizontal() {
    _settleAnimator->cancel();
    UserTransform t = _model;
    t.flip = t.flip >= 0 ? -1.0 : 1.0;
    const double cropCentreX = _crop.center().x() - _imageSize.width() / 2;
    t.translation.setX(2 * cropCentreX - t.translation.x());
    writeModel(t);
    _flipAngle = std::numbers::pi;
    setBackdrop(false, true);
    whenDone(_flipAnimator->animate(0.0), [this] { setBackdrop(true, true); });
}

Promise<void> CropImageLayer::spin(const UserTransform& target, std::chrono::milliseconds duration,
                                   std::optional<Curve> curve) {
    const int generation = ++_spinGeneration;
    setBackdrop(false, true);
    return whenDone(_renderAnimator->animate(target, std::move(curve), duration),
                    [this, generation] {
                        if (_spinGeneration == generation) {
                            setBackdrop(true, true);
                        }
                    });
}

void CropImageLayer::rotate90() {
    _settleAnimator->cancel();
    captureRotationFloor();
    const UserTransform kept = _render;
    _holdRender = true;
    writeModel(
        coveredTransform(_model, _model.rotation - std::numbers::pi / 2, _model.effectiveScale()));
    _holdRender = false;
    _renderAnimator->cancel();
    _render = kept;
    spin(_model, Animator<UserTransform>::kDefaultDuration, std::nullopt);
}

void CropImageLayer::rotateCovered(double angle, double minScale) {
    const bool spinning = _renderAnimator->isAnimating();
    _settleAnimator->cancel();
    _renderAnimator->cancel();
    ++_spinGeneration;
    if (spinning) {
        _model = keepingFlip(_render, _model.flip);
    }
    writeModel(coveredTransform(_model, angle, minScale));
}

void CropImageLayer::resetRotation() {
    if (_model.totalRotation() == 0.0) {
        return;
    }
    const UserTransform kept = _render;
    _holdRender = true;
    rotateCovered(0.0, rotationScaleFloor());
    _holdRender = false;
    _render = kept;
    _rotationFloor.reset();
    spin(_model, kSettleDuration, Curve(OvershootSpringCurve()));
}

void CropImageLayer::saveSnapshot() {
    _revertBase.reset();
    _rotationFloor.reset();
    _snapshot = CropSnapshot{_model, _crop};
}

Promise<void> CropImageLayer::restoreSnapshotAnimated() {
    if (!_snapshot) {
        return completedCropStep();
    }
    const CropSnapshot snapshot = *_snapshot;
    _revertBase.reset();
    _rotationFloor.reset();
    _settleAnimator->cancel();
    // The restore takes the painted transform over from a spin still running: otherwise, when
    // the spin has not moved yet, the painted transform already equals the snapshot, the
    // animation below completes at once and the spin goes on to the abandoned edit.
    _renderAnimator->cancel();
    ++_spinGeneration;
    _crop = snapshot.crop;
    const UserTransform kept = _render;
    const double flipBefore = _model.flip;
    _holdRender = true;
    writeModel(snapshot.transform);
    _holdRender = false;
    _render = keepingFlip(kept, snapshot.transform.flip);
    notifyListeners();
    if (snapshot.transform.flip != flipBefore) {
        _flipAngle = std::numbers::pi;
        _flipAnimator->animate(0.0);
    }
    return whenDone(_renderAnimator->animate(snapshot.transform), [this, snapshot] {
        writeRender(snapshot.transform);
        notifyListeners();
    });
}

void CropImageLayer::driveSnapshotRevert(double progress) {
    if (!_snapshot) {
        return;
    }
    if (progress >= 1) {
        if (!_revertBase) {
            return;
        }
        _revertBase.reset();
        writeRender(_model);
        setBackdrop(true, true);
        return;
    }
    _settleAnimator->cancel();
    _renderAnimator->cancel();
    if (!_revertBase) {
        setBackdrop(false, true);
        _revertBase = _model;
    }
    const UserTransform& from = _snapshot->transform;
    writeRender(from + (*_revertBase - from) * std::clamp(progress, 0.0, 1.0));
    notifyListeners();
}

Promise<void> CropImageLayer::whenDone(Promise<void> promise, std::function<void()> then) {
    Promise<void> done;
    detach(runAfterCropStep(std::move(promise), weak(this), std::move(then), done));
    return done;
}

// Painting and output.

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

bool CropImageLayer::hasAppliedEdits() const {
    return _model.rotation != 0.0 || _model.flip != 1.0 || _crop.left() != 0.0 ||
           _crop.top() != 0.0 || _crop.width() != _imageSize.width() ||
           _crop.height() != _imageSize.height();
}

} // namespace vexo
