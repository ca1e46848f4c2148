/*
 * Collects one freehand stroke at a time, keeps the finished ones in a list and paints both over
 * the source picture. Input runs from beginStroke through addPoint to endStroke, which files the
 * points as a finished stroke and starts its animations, or to cancelStroke, which drops them. A
 * change to the finished strokes raises a version number, by which paintSourceAndStrokes knows
 * that its cached image is stale; a growing stroke only notifies and is painted over that cache.
 * Reverting needs an earlier saveSnapshot, and leaves the strokes alone without one.
 */
#include "vexo/src/media/editors/draw_image_layer.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/stroke_painter.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// Equal to kLiveTail, so the tail does not jump when a live stroke becomes a finished one; drying
// then takes it from here to 1.
constexpr double kStartDry = 0.7;
constexpr double kSpeedSmoothing = 0.3;
constexpr double kWidthSmoothing = 0.3;
constexpr double kSpeedThinning = 200.0;
constexpr double kThinnestFraction = 0.2;

// The width of a stroke at `speed`: thinner the faster, never below a fifth.
double velocityWidth(double width, double speed) {
    // For a width of 10, a speed of 1000 gives 10 - 5 = 5, and from 1600 on the result stays at 2.
    return std::clamp(width - speed / kSpeedThinning, kThinnestFraction * width, width);
}

// Draws `image` (its top-left at `origin` on the device) except over `hole` (device pixels).
void compositeAround(QPainter& painter, const QImage& image, QPoint origin, QRect hole) {
    const QRect whole(origin, image.size());
    hole &= whole;
    if (hole.isEmpty()) {
        PaintLayer::composite(painter, image, origin);
        return;
    }
    // Full-width strips above and below the hole, then the pieces to its left and right at the
    // hole's height, so no pixel is drawn twice. QRect corners are inclusive, hence the 1s. With
    // whole at x 10..109, y 20..69 and a hole at x 10..39, y 20..29, the strips above and to the
    // left come out empty and are skipped below.
    const std::array<QRect, 4> around{
        QRect(whole.topLeft(), QPoint(whole.right(), hole.top() - 1)),
        QRect(QPoint(whole.left(), hole.bottom() + 1), whole.bottomRight()),
        QRect(QPoint(whole.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
        QRect(QPoint(hole.right() + 1, hole.top()), QPoint(whole.right(), hole.bottom())),
    };
    for (const QRect& part : around) {
        if (!part.isEmpty()) {
            PaintLayer::composite(painter, image, origin, part.translated(-origin));
        }
    }
}

// Waits for the fade, then runs `then` only if the layer still exists and is not disposed, because
// `then` holds a bare pointer to it. `done` completes either way, so whoever awaits it is not left
// hanging. The arguments are taken by value because they must outlive the call that starts the
// coroutine.
QCoro::Task<> restoreAfterFade(Promise<void> fading, Weak<DrawImageLayer> self,
                               std::function<void()> then, Promise<void> done) {
    co_await fading.result();
    if (self && !self->disposed()) {
        then();
    }
    done.complete();
}

} // namespace

// _imageSize reads the member _image, not the moved-from parameter, so _image must stay declared
// before it.
DrawImageLayer::DrawImageLayer(QImage image) : _image(std::move(image)), _imageSize(_image.size()) {
    for (BrushType brush : kBrushTypes) {
        _colors[index(brush)] = QColor::fromRgba(brushSpec(brush).defaultColor);
        _thicknesses[index(brush)] = brushSpec(brush).defaultThickness;
    }
    _fadeAnimator = std::make_unique<Animator<double>>(
        Curves::easeOut, [this] { return _fade; },
        [this](const double& value) {
            _fade = value;
            strokesChanged();
        });
    // The animators find their stroke by index on every read and write, since a pointer into
    // _strokes would dangle once the vector grows. With no such stroke the value reads as 1, the
    // finished state, and writes are dropped.
    _arrowAnimator = std::make_unique<Animator<double>>(
        Curves::easeInOut,
        [this] {
            const Stroke* stroke = driven(_arrowStroke);
            return stroke != nullptr ? stroke->arrowProgress : 1.0;
        },
        [this](const double& value) {
            if (Stroke* stroke = driven(_arrowStroke)) {
                stroke->arrowProgress = value;
                strokesChanged();
            }
        });
    _dryingAnimator = std::make_unique<Animator<double>>(
        Curves::easeOut,
        [this] {
            const Stroke* stroke = driven(_dryingStroke);
            return stroke != nullptr ? stroke->dry : 1.0;
        },
        [this](const double& value) {
            if (Stroke* stroke = driven(_dryingStroke)) {
                stroke->dry = value;
                strokesChanged();
            }
        });
    for (Dispose* animator :
         {static_cast<Dispose*>(_fadeAnimator.get()), static_cast<Dispose*>(_arrowAnimator.get()),
          static_cast<Dispose*>(_dryingAnimator.get())}) {
        addDispose([animator] { animator->dispose(); });
    }
}

DrawImageLayer::~DrawImageLayer() {
    // Weak references are dropped before the teardown, so a pending restoreAfterFade finds no
    // layer to restore.
    dropWeak();
    dispose();
}

void DrawImageLayer::dispose() {
    if (disposed()) {
        return;
    }
    EditLayer::dispose();
}

std::int64_t DrawImageLayer::nowMs() const {
    return std::chrono::floor<std::chrono::milliseconds>(clock().monotonic()).count();
}

Stroke* DrawImageLayer::driven(std::optional<std::size_t> at) {
    // An index can point past the end after undo removed the stroke being animated; the animators
    // then get null.
    return at && *at < _strokes.size() ? &_strokes[*at] : nullptr;
}

void DrawImageLayer::strokesChanged() {
    // The new version makes the next paintSourceAndStrokes rebuild its cache. Changes that touch
    // only the live stroke or the brush settings notify without it and keep the cache.
    ++_strokesVersion;
    notifyListeners();
}

// Editing.

void DrawImageLayer::setBrushType(BrushType brush) {
    if (brush == _brush) {
        return;
    }
    _brush = brush;
    notifyListeners();
}

void DrawImageLayer::setCurrentColor(const QColor& color) {
    if (color == _colors[index(_brush)]) {
        return;
    }
    _colors[index(_brush)] = color;
    notifyListeners();
}

void DrawImageLayer::setNormalizedThickness(double value) {
    const double clamped = std::clamp(value, 0.0, 1.0);
    if (clamped == _thicknesses[index(_brush)]) {
        return;
    }
    _thicknesses[index(_brush)] = clamped;
    notifyListeners();
}

double DrawImageLayer::currentThickness() const {
    const BrushSpec& spec = brushSpec(_brush);
    // Maps 0..1 linearly onto the brush's range: with limits of 2 and 12, a setting of 0.25 gives
    // 4.5.
    return spec.minThickness + normalizedThickness() * (spec.maxThickness - spec.minThickness);
}

double DrawImageLayer::brushThicknessImageSpace() const {
    // Dividing by the zoom keeps the width on screen the same at any camera scale: 6 editor units
    // at zoom 0.5 are 12 source pixels. A zoom near zero is ignored rather than divided by.
    return std::abs(_strokeZoom) >= 1e-9 ? currentThickness() / _strokeZoom : currentThickness();
}

void DrawImageLayer::undo() {
    if (_strokes.empty()) {
        return;
    }
    _strokes.pop_back();
    strokesChanged();
}

// Stroke input.

void DrawImageLayer::resetTracking() {
    _lastPoint.reset();
    _lastTime = 0;
    _lastSpeed = 0;
    _lastWidth = 0;
    _lastAcceptTime = std::nullopt;
}

void DrawImageLayer::beginStroke(QPointF position, double zoom) {
    _currentPoints.clear();
    // Must be set before the widths below are computed, as brushThicknessImageSpace divides by it.
    _strokeZoom = zoom;
    _lastPoint = position;
    _lastTime = nowMs();
    _lastSpeed = 0;
    // Smoothing starts from the full width, so a fast start narrows the stroke gradually.
    _lastWidth = brushThicknessImageSpace();
    // The first point after the start always passes the time gate.
    _lastAcceptTime = std::nullopt;
    _currentPoints.push_back({position, 0, brushThicknessImageSpace()});
    notifyListeners();
}

bool DrawImageLayer::addPoint(QPointF position) {
    const std::int64_t now = nowMs();
    // A refused point leaves the tracking state untouched, so the next one is measured in distance
    // and time from the last point taken.
    if (_lastAcceptTime && now - *_lastAcceptTime < kMinInterval.count()) {
        return false;
    }
    const double zoom = std::abs(_strokeZoom) < 1e-6 ? 1.0 : std::abs(_strokeZoom);
    // The brush spacing is in editor units as well: 4 units at zoom 0.5 mean 8 source pixels
    // between points.
    const double spacing = brushSpec(_brush).spacing / zoom;
    if (_lastPoint && QLineF(*_lastPoint, position).length() < spacing) {
        return false;
    }
    _lastAcceptTime = now;
    double speed = 0;
    // Speed is in source pixels per second, three tenths new and seven tenths old. From rest, 10
    // pixels in 20 ms are 500, which is smoothed to 150. Two points within the same millisecond
    // would divide by zero, so the speed is then 0.
    if (_lastPoint && _lastTime < now) {
        const double distance = QLineF(*_lastPoint, position).length();
        speed = distance / static_cast<double>(now - _lastTime) * 1000 * kSpeedSmoothing +
                _lastSpeed * (1 - kSpeedSmoothing);
    }
    double w = brushThicknessImageSpace();
    // The eraser keeps its full width whatever the speed.
    if (_brush != BrushType::eraser) {
        w = velocityWidth(w, speed);
    }
    _lastPoint = position;
    _lastTime = now;
    _lastSpeed = speed;
    // The width is smoothed in turn: with a brush of 10 and a speed of 150, w is 9.25 and the
    // first width is 9.25 * 0.3 + 10 * 0.7 = 9.775.
    const double width = w * kWidthSmoothing + _lastWidth * (1 - kWidthSmoothing);
    _lastWidth = width;
    _currentPoints.push_back({position, speed, width});
    notifyListeners();
    return true;
}

void DrawImageLayer::endStroke() {
    if (_currentPoints.empty()) {
        return;
    }
    Stroke stroke;
    stroke.points = _currentPoints;
    stroke.brush = _brush;
    stroke.color = currentColor();
    // Taken while _strokeZoom still holds this stroke's zoom; after the reset to 1 below, the
    // thickness would come out in editor units.
    stroke.thickness = brushThicknessImageSpace();
    stroke.isArrow = _brush == BrushType::arrow;
    stroke.arrowProgress = 0;
    stroke.dry = kStartDry;
    _strokes.push_back(std::move(stroke));
    _currentPoints.clear();
    _strokeZoom = 1;
    resetTracking();
    // The stroke is already in the list here, because the animations address it by index.
    const std::size_t added = _strokes.size() - 1;
    if (_strokes[added].isArrow) {
        computeArrowAnchor(_strokes[added], _imageSize);
        runArrowAnimation(added);
    }
    if (brushSpec(_strokes[added].brush).dries) {
        runDryingAnimation(added);
    } else {
        // A brush that does not dry gets its final tail at once instead of staying at kStartDry.
        _strokes[added].dry = 1;
    }
    strokesChanged();
}

void DrawImageLayer::cancelStroke() {
    if (_currentPoints.empty()) {
        return;
    }
    // The finished strokes are unchanged, so their cache stays valid and a plain notification is
    // enough.
    _currentPoints.clear();
    _strokeZoom = 1;
    resetTracking();
    notifyListeners();
}

// Animations of a finished stroke.

void DrawImageLayer::runArrowAnimation(std::size_t stroke) {
    // A newer stroke cuts the previous one's growth short where it stands.
    _arrowAnimator->cancel();
    // The target changes only after the cancel, so the old run cannot write into the new stroke.
    _arrowStroke = stroke;
    _strokes[stroke].arrowProgress = 0;
    _arrowAnimator->animate(1.0, std::nullopt, kArrowGrowth);
}

void DrawImageLayer::runDryingAnimation(std::size_t stroke) {
    // A stroke whose drying is cut short keeps the value it had reached until settleAnimations
    // sets it to 1.
    _dryingAnimator->cancel();
    _dryingStroke = stroke;
    _dryingAnimator->animate(1.0, std::nullopt, kDrying);
}

// Raises the version without notifying, since paintStrokesOnly calls this in the middle of
// painting. The version stays as it is when every stroke was already settled, which spares the
// view a needless cache rebuild.
void DrawImageLayer::settleAnimations() {
    _arrowAnimator->cancel();
    _dryingAnimator->cancel();
    _arrowStroke.reset();
    _dryingStroke.reset();
    bool changed = false;
    for (Stroke& stroke : _strokes) {
        changed = changed || stroke.dry != 1 || (stroke.isArrow && stroke.arrowProgress != 1);
        stroke.dry = 1;
        if (stroke.isArrow) {
            stroke.arrowProgress = 1;
        }
    }
    if (changed) {
        ++_strokesVersion;
    }
}

// Snapshots.

void DrawImageLayer::saveSnapshot() {
    _snapshot = DrawSnapshot{_strokes, _brush, _colors, _thicknesses};
    // Marks the border for fading: strokes below this index belong to the snapshot and keep their
    // colour.
    _snapshotCount = static_cast<int>(_strokes.size());
}

QColor DrawImageLayer::strokeColorFor(std::size_t i) const {
    QColor color = _strokes[i].color;
    if (_fade >= 1 || static_cast<int>(i) < _snapshotCount) {
        return color;
    }
    // With a snapshot of 3 strokes and a fade of 0.5, stroke 3 at alpha 0.8 is painted at 0.4,
    // while strokes 0 to 2 are unchanged.
    color.setAlphaF(static_cast<float>(color.alphaF() * _fade));
    return color;
}

void DrawImageLayer::driveSnapshotRevert(double progress) {
    if (!_snapshot) {
        return;
    }
    // The caller's progress takes over from a running fade, which would otherwise keep writing
    // _fade too. At 1 the new strokes show in full, at 0 they are gone from view but still in the
    // list.
    _fadeAnimator->cancel();
    const double fade = std::clamp(progress, 0.0, 1.0);
    if (fade == _fade) {
        return;
    }
    _fade = fade;
    strokesChanged();
}

Promise<void> DrawImageLayer::restoreSnapshotAnimated() {
    Promise<void> done;
    if (!_snapshot) {
        done.complete();
        return done;
    }
    // The lambda's bare `this` is covered by the weak reference, which restoreAfterFade checks
    // before calling it.
    detach(restoreAfterFade(
        _fadeAnimator->animate(0.0, Curves::easeOut), weak(this), [this] { applySnapshot(); },
        done));
    return done;
}

// Needs a snapshot, which its caller has checked. The animations stop first because their indices
// refer to the list about to be replaced. The fade returns to 1 together with the old strokes and
// listeners hear of it once at the end, so the removed strokes do not flash back. A stroke in
// progress is dropped.
void DrawImageLayer::applySnapshot() {
    _arrowAnimator->cancel();
    _dryingAnimator->cancel();
    _arrowStroke.reset();
    _dryingStroke.reset();
    _fade = 1;
    _strokes = _snapshot->strokes;
    _snapshotCount = static_cast<int>(_strokes.size());
    _brush = _snapshot->brush;
    _colors = _snapshot->colors;
    _thicknesses = _snapshot->thicknesses;
    _currentPoints.clear();
    _strokeZoom = 1;
    resetTracking();
    strokesChanged();
}

// Painting.

void DrawImageLayer::paintFinished(PaintLayer& layer, double tailOverride) const {
    const StrokePainter measure(_imageSize);
    std::vector<StrokeLook> looks;
    std::vector<QRectF> reaches;
    looks.reserve(_strokes.size());
    reaches.reserve(_strokes.size());
    for (std::size_t i = 0; i < _strokes.size(); ++i) {
        const Stroke& stroke = _strokes[i];
        // A tailOverride of 0 means each stroke's own dryness. The look keeps a pointer to the
        // stroke, so _strokes must not change until the bands are painted.
        looks.push_back({stroke.brush, strokeColorFor(i), stroke.thickness,
                         tailOverride > 0 ? tailOverride : stroke.dry, &stroke});
        reaches.push_back(measure.reach(stroke.points, looks.back()));
    }
    // Every band paints the strokes that reach into it, in order.
    layer.paintInBands([&](QPainter& painter, const QRect& whole) {
        const StrokePainter strokes(_imageSize, whole);
        const QTransform device = painter.deviceTransform();
        const QRect band = PaintLayer::deviceArea(painter);
        for (std::size_t i = 0; i < _strokes.size(); ++i) {
            // The mapped reach is rounded outwards, so a stroke that covers only part of a band's
            // edge pixel is still painted there.
            if (device.mapRect(reaches[i]).toAlignedRect().intersects(band)) {
                strokes.paint(painter, _strokes[i].points, looks[i]);
            }
        }
    });
}

void DrawImageLayer::paintSource(QPainter& painter) {
    const double scale = deviceScaleOf(painter);
    if (scale >= 1 || scale <= 0) {
        painter.drawImage(QPointF(0, 0), _image);
        return;
    }
    // A copy at the device's resolution: scaling the full source down every frame costs far more
    // than drawing a copy that is already the right size.
    if (std::abs(scale - _viewSourceScale) > 1e-6 || _viewSource.isNull()) {
        _viewSourceScale = scale;
        // At least one pixel each way: a 1000 by 10 source at scale 0.01 would round to 10 by 0
        // and give a null image.
        _viewSource = _image.scaled((_imageSize * scale).toSize().expandedTo(QSize(1, 1)),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(QRectF(QPointF(0, 0), _imageSize), _viewSource);
}

void DrawImageLayer::paintSourceAndStrokes(QPainter& painter) {
    paintSource(painter);
    const QRectF bounds(QPointF(0, 0), _imageSize);
    const QRect deviceRect = PaintLayer::deviceRectFor(painter, bounds);
    if (deviceRect.isEmpty()) {
        return;
    }
    const QTransform device = painter.deviceTransform();
    // Any change of the painter's transform, such as a pan or a zoom, also rebuilds the cache, as
    // it holds device pixels.
    if (_cache.version != _strokesVersion || _cache.device != device ||
        _cache.deviceRect != deviceRect) {
        PaintLayer layer(painter, bounds);
        paintFinished(layer, 0);
        _cache = {_strokesVersion, device, deviceRect, layer.take()};
    }
    if (_currentPoints.empty()) {
        _growing.reset();
        PaintLayer::composite(painter, _cache.image, deviceRect.topLeft());
        return;
    }
    paintLiveStroke(painter, deviceRect);
}

void DrawImageLayer::paintLiveStroke(QPainter& painter, const QRect& deviceRect) {
    const StrokePainter strokes(_imageSize);
    const StrokeLook look{_brush, currentColor(), brushThicknessImageSpace(), kLiveTail, nullptr};
    // Brushes that GrowingStroke accepts are handed to it from the second point on; the rest are
    // painted whole each frame below.
    if (_currentPoints.size() > 1 && GrowingStroke::paints(look)) {
        PaintLayer::composite(painter, _cache.image, deviceRect.topLeft());
        _growing.paint(painter, deviceRect, _currentPoints, look);
        return;
    }
    const QRect live =
        PaintLayer::deviceRectFor(painter, strokes.reach(_currentPoints, look)) & deviceRect;
    const QPoint origin = deviceRect.topLeft();
    // The stroke goes into a layer over its own reach only. A live eraser's layer starts as the
    // finished strokes under it, so that it clears strokes, never the picture.
    const bool erasing = _brush == BrushType::eraser;
    if (erasing) {
        // The cached strokes are left out under the eraser's reach. Drawn there, they would still
        // show through what the erased layer clears.
        compositeAround(painter, _cache.image, origin, live);
    } else {
        PaintLayer::composite(painter, _cache.image, origin);
    }
    if (live.isEmpty()) {
        return;
    }
    QImage layer;
    if (erasing) {
        layer = _cache.image.copy(live.translated(-origin));
    } else {
        layer = QImage(live.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
    }
    {
        QPainter canvas(&layer);
        canvas.setRenderHints(painter.renderHints());
        // The device transform applies first, then the shift to the layer's corner: with `live` at
        // (120, 80), device point (125, 90) lands on layer pixel (5, 10).
        canvas.setTransform(painter.deviceTransform() *
                            QTransform::fromTranslate(-live.left(), -live.top()));
        strokes.paint(canvas, _currentPoints, look);
    }
    PaintLayer::composite(painter, layer, live.topLeft());
}

void DrawImageLayer::paintStrokesOnly(QPainter& painter, QSizeF size) {
    // Settled first, so that an export does not catch an arrow half grown.
    settleAnimations();
    PaintLayer layer(painter, QRectF(QPointF(0, 0), size));
    if (layer.isEmpty()) {
        return;
    }
    paintFinished(layer, 1);
    layer.finish();
}

QPointF DrawImageLayer::toImageSpace(QPointF point, const QTransform& camera) {
    // Uses m11 for both axes, so the camera must scale evenly, without rotation, and not by zero.
    // At scale 0.5 and offset (20, 10), the point (120, 60) becomes (200, 100).
    return {(point.x() - camera.dx()) / camera.m11(), (point.y() - camera.dy()) / camera.m11()};
}

QPointF toSourcePoint(QPointF point, const CropImageLayer* crop, const QTransform& camera,
                      const QTransform& viewer) {
    // The viewer lies on top of the camera, so its zoom is undone first: at a viewer zoom of 2
    // about the origin, (240, 120) becomes (120, 60) before the camera or crop is applied.
    const QPointF unzoomed = viewer.inverted().map(point);
    if (crop != nullptr && crop->hasAppliedEdits()) {
        return crop->viewportToSource(unzoomed, camera);
    }
    return DrawImageLayer::toImageSpace(unzoomed, camera);
}

TextViewPose textEntityViewPose(const CropImageLayer* crop, const QTransform& viewer) {
    TextViewPose pose;
    const double zoom = std::abs(viewer.m11());
    // A viewer zoom of 2 gives 0.5, and a crop scale of 1.25 on top makes it 0.4. Scales near zero
    // are left out of the division.
    pose.scale = zoom > 1e-9 ? 1 / zoom : 1;
    if (crop != nullptr && crop->hasAppliedEdits()) {
        const UserTransform& t = crop->imageTransform();
        const double s = std::abs(t.effectiveScale());
        if (s > 1e-9) {
            pose.scale /= s;
        }
        pose.rotation = -t.totalRotation();
    }
    return pose;
}

} // namespace vexo
