#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/media/editors/animator.h"
#include "vexo/src/media/editors/crop_view_copy.h"
#include "vexo/src/media/editors/edit_layer.h"
#include "vexo/src/media/editors/user_transform.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace vexo {

// What a cancelled crop tool returns to.
struct CropSnapshot {
    UserTransform transform;
    QRectF crop;
};

// The crop edit of one image: where the image sits in its frame, how it is scaled, turned and
// mirrored, and which rectangle of the frame remains. The frame has the image's own extent
// W × H; the image is placed in it by the model transform about the frame centre, and the crop
// rectangle lives in frame pixels.
//
// The layer keeps the crop covered by the image, animates the painted picture after the model
// (quarter turns, rotation resets, mirror swings, snapshot restores), owns the look of an
// interaction (blurred backdrop at rest, thirds grid while touched) and confirms a reshaped crop
// a second after the last touch. Three input components share it (pinch and pan, the crop
// handles, the rotation dial); each takes an interaction only while the other two hold none.
class CropImageLayer final : public EditLayer, public HasWeak {
public:
    static constexpr double kMaxZoom = 10.0;
    static constexpr std::chrono::milliseconds kIdleDelay{1000};
    static constexpr std::chrono::milliseconds kGridFade{200};
    static constexpr std::chrono::milliseconds kBackdropFade{160};
    static constexpr std::chrono::milliseconds kSettleDuration{460};

    explicit CropImageLayer(QImage image);
    ~CropImageLayer() override;

    const QImage& image() const { return _image; }
    QSizeF imageSize() const { return _imageSize; }

    // The model: the edit itself. A write replaces it and notifies (the painted transform follows
    // unless an animation holds it).
    const UserTransform& imageTransform() const { return _model; }
    void setImageTransform(const UserTransform& transform);
    // What is painted; equals the model except while an animation or a closing transition
    // drives it.
    const UserTransform& renderTransform() const { return _render; }

    QRectF crop() const { return _crop; }
    void setCrop(const QRectF& crop);
    // Height per unit of width, or none while the crop is free.
    std::optional<double> aspectLock() const { return _aspectLock; }

    // Which input component owns the interaction now.
    bool pinching() const { return _pinching; }
    bool draggingHandle() const { return _draggingHandle; }
    bool turningDial() const { return _turningDial; }
    void setPinching(bool on) { _pinching = on; }
    void setDraggingHandle(bool on) { _draggingHandle = on; }
    void setTurningDial(bool on) { _turningDial = on; }
    // A handle reshaped the crop; the idle timer confirms it.
    bool cropPending() const { return _cropPending; }
    void setCropPending(bool on) { _cropPending = on; }

    // Incremented whenever the crop takes a confirmed new shape; the crop screen refits on it.
    ValueEmitter<int>& confirmTick() { return _confirmTick; }

    // The scale the user chose, which free rotation returns to.
    std::optional<double> rotationFloor() const { return _rotationFloor; }
    void setRotationFloor(std::optional<double> floor) { _rotationFloor = floor; }

    double fillScale() const;
    double maxTotalScale() const { return kMaxZoom * fillScale(); }
    double rotationScaleFloor() const { return _rotationFloor.value_or(fillScale()); }
    double renderRotate() const { return _render.totalRotation(); }
    // The smallest scale at which the image turned by `angle` covers the crop.
    double coverageScale(double angle) const;

    double gridOpacity() const { return _gridOpacity; }
    double backdropOpacity() const { return _backdropOpacity; }
    // The mirror swing: π as it starts, 0 at rest.
    double flipAngle() const { return _flipAngle; }
    int spinGeneration() const { return _spinGeneration; }

    // Editing operations.
    void setAspectRatio(std::optional<double> widthPerHeight);
    void flipHorizontal();
    void rotate90();
    void rotateCovered(double angle, double minScale);
    void resetRotation();
    void captureRotationFloor();
    Promise<void> settleToCoverage();
    void snapToCoverage();

    // The look of a touch: the backdrop fades (or vanishes) and the grid shows; a second after
    // the end it turns back and confirms a reshaped crop.
    void beginInteraction(bool instantBackdrop = false);
    void endInteraction();

    void saveSnapshot() override;
    Promise<void> restoreSnapshotAnimated();
    void driveSnapshotRevert(double progress);
    void suspendBackdropForTransition() { setBackdrop(false, true); }
    void restoreBackdropAfterTransition() { setBackdrop(true, true); }
    bool hasSnapshot() const { return _snapshot.has_value(); }

    // Painting and output.
    //
    // The editing scene in view space (`camera` maps frame to view: one uniform scale and a
    // translation): a dimmed guide, a dark blurred backdrop, the sharp crop, corner marks, a frame
    // and, while touched, a thirds grid. Nothing while the camera is not laid out.
    void paintViewport(QPainter& painter, const QTransform& camera);
    // The cropped result of `image` (the source, or the source with strokes and text painted on
    // it) with the model transform, the crop's top-left corner at the origin.
    void paintExportOf(QPainter& painter, const QImage& image) const;
    QSizeF exportSize() const { return _crop.size(); }
    // Maps a source pixel to its place in the output.
    QTransform exportMatrix() const;
    // A point of the camera's view space in source pixels.
    QPointF viewportToSource(QPointF point, const QTransform& camera) const;
    // Whether the model turns, mirrors or crops; a zoom or a move alone is no edit.
    bool hasAppliedEdits() const;
    // The copy of the source the viewport is drawn from (null before the first painting).
    const CropViewCopy& viewCopy() const { return _viewCopy; }

    void dispose() override;

private:
    UserTransform coveredTransform(const UserTransform& from, double angle,
                                   double wantedScale) const;
    UserTransform currentCovered() const;
    void modelChanged();
    void writeModel(const UserTransform& transform);
    // Writes the painted transform, keeping the painted mirror.
    void writeRender(const UserTransform& transform);
    Promise<void> spin(const UserTransform& target, std::chrono::milliseconds duration,
                       std::optional<Curve> curve);
    void setBackdrop(bool shown, bool instant);
    void confirmPendingCrop();
    // Runs `then` once `promise` completes, unless the layer is disposed by then; the result
    // completes after that in either case.
    Promise<void> whenDone(Promise<void> promise, std::function<void()> then);

    // Prepares `painter` so that the image drawn at the origin lands where `transform` and the
    // swing angle say.
    void placeImage(QPainter& painter, const UserTransform& transform, double swing) const;
    void paintFrameAndGrid(QPainter& painter, double p) const;
    // The view copy is remade only while the picture stands still (no touch, no animation), when
    // it no longer serves the view: during a pinch or a turn the frames draw from the copy they
    // have, with the reduced copy standing in where it falls short, and a moment after such a
    // frame the layer asks for one more, which remakes it. The backdrop is reblurred whenever the
    // camera's scale or the reduced copy changes.
    void refreshViewCopy(const ViewCopyNeed& need, double cameraScale);
    ViewCopyNeed viewCopyNeed(const QPainter& painter) const;
    bool pictureMoving() const;
    void blurBackdrop(double cameraScale);
    // Keeps what `painter` draws next off the inside of the crop, which the opaque crop covers
    // anyway; false (and nothing clipped) where that cannot be done exactly.
    bool clipOutsideCrop(QPainter& painter) const;

    QImage _image;
    QSizeF _imageSize;
    UserTransform _model;
    UserTransform _render;
    int _spinGeneration = 0;
    double _flipAngle = 0.0;
    bool _holdRender = false;
    QRectF _crop;
    std::optional<double> _aspectLock;
    bool _cropPending = false;
    bool _draggingHandle = false;
    bool _pinching = false;
    bool _turningDial = false;
    ValueEmitter<int> _confirmTick{0};
    std::optional<double> _rotationFloor;
    double _gridOpacity = 0.0;
    TimerPtr _idleTimer;
    double _backdropOpacity = 1.0;
    std::optional<CropSnapshot> _snapshot;
    std::optional<UserTransform> _revertBase;

    std::unique_ptr<Animator<UserTransform>> _renderAnimator;
    std::unique_ptr<Animator<double>> _flipAnimator;
    std::unique_ptr<Animator<UserTransform>> _settleAnimator;
    std::unique_ptr<Animator<double>> _gridAnimator;
    std::unique_ptr<Animator<double>> _backdropAnimator;

    CropViewCopy _viewCopy;
    TimerPtr _sharpenTimer;
    // The reduced copy blurred and dimmed for the camera scale it was made at.
    double _backdropCameraScale = 0.0;
    qint64 _backdropReducedKey = 0;
    QImage _viewBackdrop;
};

} // namespace vexo
