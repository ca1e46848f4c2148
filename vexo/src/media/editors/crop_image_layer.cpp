/*
 * Keeps two transforms of one image: the model, which is the edit itself, and the painted one,
 * which follows it. Model writes go through modelChanged, which copies them to the painted
 * transform unless that is held or animating. Quarter turns, rotation resets and snapshot restores
 * therefore move the model at once and then animate the painted transform towards it, whereas
 * settling animates the model. coveredTransform is the shared geometry that keeps the crop inside
 * the image. Interactions cancel a running settle when they begin and start a new one, with an
 * idle timer, when they end.
 */
#include "vexo/src/media/editors/crop_image_layer.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/editors/overshoot_spring_curve.h"
#include "vexo/src/media/media_host.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace vexo {

namespace {

// Everything is taken by value because the coroutine outlives the call that started it. `done`
// completes even when the layer is gone and `then` is skipped, so a caller waiting on it is not
// left hanging.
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

} // namespace

// The other members read `_image`, not the parameter, which has already been moved from; this
// relies on `_image` being declared first.
CropImageLayer::CropImageLayer(QImage image)
    : _image(std::move(image))
    , _imageSize(_image.size())
    , _crop(0, 0, _imageSize.width(), _imageSize.height())
    , _viewCopy(_image) {
    _renderAnimator = std::make_unique<Animator<UserTransform>>(
        Curves::easeInOut, [this] { return _render; },
        [this](const UserTransform& value) {
            // The mirror sign is not interpolated: between 1 and -1 it would pass through 0 and
            // flatten the image. The swing is animated separately through `_flipAngle`.
            _render = keepingFlip(value, _render.flip);
            notifyListeners();
        });
    _flipAnimator = std::make_unique<Animator<double>>(
        Curves::easeInOut, [this] { return _flipAngle; },
        [this](const double& value) {
            _flipAngle = value;
            notifyListeners();
        });
    // Unlike the render animator, this one writes the model, so the painted transform follows
    // through modelChanged.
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
    // Weak references go first, so a step still waiting in whenDone no longer reaches a layer
    // being torn down.
    dropWeak();
    dispose();
}

void CropImageLayer::dispose() {
    // The destructor calls this again after an explicit dispose, so a second call must do nothing.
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
    // The mirror is taken over even while the painted transform is held or animating, since the
    // animator keeps whatever sign it finds there.
    _render.flip = _model.flip;
    if (!_holdRender && !_renderAnimator->isAnimating()) {
        _render = _model;
    }
    notifyListeners();
}

// Does not notify; the callers do so once their other changes are in place.
void CropImageLayer::writeRender(const UserTransform& transform) {
    _render = keepingFlip(transform, _render.flip);
}

void CropImageLayer::setCrop(const QRectF& crop) {
    _crop = crop;
    notifyListeners();
}

// For a 1000 × 500 image and a 500 × 400 crop this is max(0.5, 0.8) = 0.8, the unturned case of
// coverageScale.
double CropImageLayer::fillScale() const {
    return std::max(_crop.width() / _imageSize.width(), _crop.height() / _imageSize.height());
}

double CropImageLayer::coverageScale(double angle) const {
    const double c = std::abs(exactCos(angle));
    const double s = std::abs(exactSin(angle));
    const double w = _crop.width();
    const double h = _crop.height();
    // The crop's bounding box along the turned image's axes must fit in the image. A full 400 ×
    // 300 crop at a quarter turn needs max(300 / 400, 400 / 300), about 1.33.
    return std::max((w * c + h * s) / _imageSize.width(), (w * s + h * c) / _imageSize.height());
}

// Works in three steps: raise the scale to at least what the angle needs, turn about the crop
// centre, then shift the image over any corner still uncovered. The result has no gesture part
// left; its scale and rotation hold the whole value.
UserTransform CropImageLayer::coveredTransform(const UserTransform& from, double angle,
                                               double wantedScale) const {
    UserTransform t = from;
    // Must be read before the rotation fields below are overwritten.
    const double oldAngle = t.totalRotation();
    t.scale = std::max(wantedScale, coverageScale(angle));
    t.gestureScale = 1.0;
    t.rotation = angle;
    t.gestureRotation = 0.0;

    // Turn about the crop centre by the change of angle as seen on screen, so the image point
    // under the crop centre stays there while the angle changes.
    const QPointF half(_imageSize.width() / 2, _imageSize.height() / 2);
    // The crop centre measured from the frame centre, which is the origin of the translation.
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
        // The corner in the image's own units, where the image spans plus and minus half its size,
        // whatever its turn, scale or mirror.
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
        // With a half extent of 200 and corners from -230 to 100, the shift is 30 and they end at
        // -200 to 130. One shift serves both ends because the scale chosen above makes the
        // corners' span no wider than the image.
        double v = low < -halfExtent - kDust ? -halfExtent - low : 0.0;
        if (high + v > halfExtent + kDust) {
            v = halfExtent - high;
        }
        return v;
    };
    const double v = correction(minX, maxX, half.x());
    const double w = correction(minY, maxY, half.y());
    if (v != 0.0 || w != 0.0) {
        // Moving the corners by (v, w) within the image means moving the image the opposite way on
        // the frame, hence the minus.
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
    // A turned image whose scale is just what coverage demands may have been enlarged by the turn
    // alone, so that scale is not taken as the user's choice and the earlier floor stays.
    if (_model.rotation == 0.0 || coverageScale(_model.totalRotation()) < effective) {
        _rotationFloor = effective;
    }
}

void CropImageLayer::setBackdrop(bool shown, bool instant) {
    const double target = shown ? 1.0 : 0.0;
    if (instant) {
        // A fade still running would overwrite the value set below.
        _backdropAnimator->cancel();
        _backdropOpacity = target;
        notifyListeners();
        return;
    }
    _backdropAnimator->animate(target, std::nullopt, kBackdropFade);
}

void CropImageLayer::beginInteraction(bool instantBackdrop) {
    // A settle left running would keep writing the model against the user's fingers, and the old
    // idle timer would hide the grid in mid-touch.
    _settleAnimator->cancel();
    _idleTimer.reset();
    _gridAnimator->animate(1.0, std::nullopt, kGridFade);
    setBackdrop(false, instantBackdrop);
}

void CropImageLayer::endInteraction() {
    settleToCoverage();
    // A crop still pending when a new touch resets this timer stays pending and is confirmed after
    // that touch.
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

// Enlarges a tiny crop by its longer side and keeps its proportions: in a 1000 × 800 image, a 60 ×
// 40 crop becomes 100 × 66.7. It then moves left or up if it would stick out of the frame.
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
    // Raised after the crop has its final shape, so listeners that refit read the right rectangle.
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
        // The lock is height per width, the reverse of the argument: 0.8 is stored as 1.25.
        _aspectLock = 1.0 / r;
        // The largest centred rectangle of that ratio: for 1000 × 500 and a ratio of 1, it is 500
        // × 500 with its left edge at 250.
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
    // Reflects about the crop's centre line rather than the frame's, so the same part of the
    // picture stays in the crop. With the centre at 100 and a translation of 30, the new one is
    // 170.
    t.translation.setX(2 * cropCentreX - t.translation.x());
    writeModel(t);
    _flipAngle = std::numbers::pi;
    setBackdrop(false, true);
    whenDone(_flipAnimator->animate(0.0), [this] { setBackdrop(true, true); });
}

Promise<void> CropImageLayer::spin(const UserTransform& target, std::chrono::milliseconds duration,
                                   std::optional<Curve> curve) {
    // Only the latest spin may bring the backdrop back; one that was overtaken finds a newer
    // number and leaves it hidden.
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
    // Has to come before the turn, which may enlarge the image to cover the crop and so hide the
    // scale the user chose.
    captureRotationFloor();
    const UserTransform kept = _render;
    // Holding keeps the model write from reaching the painted transform, which must still be at
    // the old angle for the spin to start from there.
    _holdRender = true;
    writeModel(
        coveredTransform(_model, _model.rotation - std::numbers::pi / 2, _model.effectiveScale()));
    _holdRender = false;
    _renderAnimator->cancel();
    _render = kept;
    spin(_model, Animator<UserTransform>::kDefaultDuration, std::nullopt);
}

void CropImageLayer::rotateCovered(double angle, double minScale) {
    // Read before the cancel below, which ends the animation.
    const bool spinning = _renderAnimator->isAnimating();
    _settleAnimator->cancel();
    _renderAnimator->cancel();
    ++_spinGeneration;
    if (spinning) {
        // The model already stands at the spin's target, so it takes over the painted position;
        // the image then turns on from where it is seen instead of jumping.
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
    // Returns to the scale the floor remembers, raised if the crop needs more, so the floor may be
    // cleared only afterwards.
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
    // A copy, because the completion step below runs later, when the member may already hold
    // another snapshot.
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
    // Read before the model is replaced, to tell whether the mirror has to swing back.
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
    // The crop has already jumped back; only the painted transform travels, and the last step sets
    // it to exactly the snapshot's values.
    return whenDone(_renderAnimator->animate(snapshot.transform), [this, snapshot] {
        writeRender(snapshot.transform);
        notifyListeners();
    });
}

// Progress 1 shows the current edit and 0 the snapshot; 0.25 paints a quarter of the way from
// snapshot to edit. Only the painted transform changes, so returning to 1 restores the picture
// from the untouched model.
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
    // Taken once per transition, so later calls all blend from the same edit; it also marks that
    // there is something to undo at progress 1.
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
    // The coroutine completes its own copy of `done`, which stands for the same promise as the one
    // returned.
    detach(runAfterCropStep(std::move(promise), weak(this), std::move(then), done));
    return done;
}

bool CropImageLayer::hasAppliedEdits() const {
    // Exact comparison works because the resting values are written exactly: resetRotation sets
    // 0.0 and a free aspect sets the full rectangle.
    return _model.rotation != 0.0 || _model.flip != 1.0 || _crop.left() != 0.0 ||
           _crop.top() != 0.0 || _crop.width() != _imageSize.width() ||
           _crop.height() != _imageSize.height();
}

} // namespace vexo
