#include "vexo/src/media/editors/crop_gestures.h"

#include "vexo/src/core/time_context.h"
#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {

namespace {

constexpr double kCropCameraLaidOut = 1e-9;
// Dot diameters on the dial, in view pixels.
constexpr double kMajorDot = 5;
constexpr double kMinorDot = 2;

bool cameraLaidOut(const QTransform& camera) {
    return std::abs(camera.m11()) >= kCropCameraLaidOut;
}

} // namespace

std::optional<QRectF> cropAreaInView(const CropImageLayer& layer, const QTransform& camera) {
    if (!cameraLaidOut(camera)) {
        return std::nullopt;
    }
    const double s = camera.m11();
    const QRectF crop = layer.crop();
    return QRectF(QPointF(crop.left() * s + camera.dx(), crop.top() * s + camera.dy()),
                  QPointF(crop.right() * s + camera.dx(), crop.bottom() * s + camera.dy()));
}

// ---- CropGestures ----

CropGestures::CropGestures(CropImageLayer& layer, CropCamera& camera, QWidget* parent)
    : QWidget(parent)
    , _layer(layer)
    , _camera(camera)
    , _area(*this, GestureArea::Behavior::translucent) {
    _area.onPointer = [this](const PointerEvent& event) {
        if (event.isStart()) {
            if (_pointers++ == 0 && !_layer.draggingHandle() && !_layer.turningDial()) {
                _layer.setPinching(true);
                _layer.beginInteraction();
            }
        } else if (event.isEnd()) {
            _pointers = std::max(0, _pointers - 1);
            if (_pointers == 0 && _layer.pinching()) {
                _layer.setPinching(false);
                _layer.endInteraction();
            }
        }
    };
    _scale.onStart = [this](const ScaleStartDetails& d) { scaleStart(d); };
    _scale.onUpdate = [this](const ScaleUpdateDetails& d) { scaleUpdate(d); };
    _scale.onEnd = [this](const ScaleEndDetails&) { scaleEnd(); };
    _area.add(_scale);
}

CropGestures::~CropGestures() {
    _area.remove(_scale);
}

double CropGestures::limitedGestureScale(double scale, double factor, double fillScale,
                                         double imageWidth) {
    const double bounded = std::min(scale * factor, CropImageLayer::kMaxZoom * fillScale);
    double total = bounded;
    if (bounded < fillScale) {
        const double u = (fillScale - bounded) * imageWidth;
        const double d = 9 * fillScale * imageWidth;
        total = fillScale - (0.55 * u * d / (d + 0.55 * u)) / imageWidth;
    }
    return total / scale;
}

QPointF CropGestures::toFrame(QPointF focal) const {
    const QTransform& camera = _camera.value();
    const QSizeF size = _layer.imageSize();
    return QPointF((focal.x() - camera.dx()) / camera.m11() - size.width() / 2,
                   (focal.y() - camera.dy()) / camera.m22() - size.height() / 2);
}

void CropGestures::scaleStart(const ScaleStartDetails& details) {
    _scaled = false;
    _ignoring = _layer.draggingHandle() || !_layer.pinching() || !cameraLaidOut(_camera.value());
    if (_ignoring) {
        return;
    }
    _anchor = _layer.imageTransform().matrix().inverted().map(toFrame(details.focalPoint));
}

void CropGestures::scaleUpdate(const ScaleUpdateDetails& details) {
    if (_ignoring) {
        return;
    }
    if (details.scale != 1.0) {
        _scaled = true;
    }
    UserTransform t = _layer.imageTransform();
    t.gestureRotation = t.flip >= 0 ? details.rotation : -details.rotation;
    t.gestureScale =
        limitedGestureScale(t.scale, details.scale, _layer.fillScale(), _layer.imageSize().width());
    // The anchored image point stays under the fingers.
    t.translation = toFrame(details.focalPoint) - t.linear().map(_anchor);
    _layer.setImageTransform(t);
}

void CropGestures::scaleEnd() {
    if (_ignoring) {
        _ignoring = false;
        return;
    }
    UserTransform t = _layer.imageTransform();
    t.scale *= t.gestureScale;
    t.gestureScale = 1.0;
    t.rotation += t.gestureRotation;
    t.gestureRotation = 0.0;
    _layer.setImageTransform(t);
    if (_scaled) {
        _layer.setRotationFloor(t.scale);
    } else {
        _layer.captureRotationFloor();
    }
}

// ---- CropAreaOverlay ----

CropAreaOverlay::CropAreaOverlay(CropImageLayer& layer, CropCamera& camera, QWidget* parent)
    : QWidget(parent), _layer(layer), _camera(camera) {
    // Edges first: areas made later lie above, so the corners win where they overlap.
    for (const Handle handle :
         {Handle::top, Handle::left, Handle::bottom, Handle::right, Handle::topLeft,
          Handle::topRight, Handle::bottomLeft, Handle::bottomRight}) {
        HandleArea entry{handle, std::make_unique<GestureArea>(*this),
                         std::make_unique<DragRecognizer>(DragAxis::free)};
        entry.area->hitTest = [this, handle](QPointF at) {
            return _areaRect && hitRect(handle, *_areaRect).contains(at);
        };
        entry.drag->claimOnDown = true;
        entry.drag->onStart = [this, handle](QPointF) { dragStart(handle); };
        entry.drag->onUpdate = [this, handle](QPointF delta, QPointF) {
            dragUpdate(handle, delta);
        };
        entry.drag->onEnd = [this, handle](QPointF) { dragEnd(handle); };
        entry.drag->onCancel = [this, handle] { dragEnd(handle); };
        entry.area->add(*entry.drag);
        _handles.push_back(std::move(entry));
    }
    _unsubscribe = Emitter::subscribe({&layer, &camera}, [this] { rebuild(); });
    rebuild();
}

CropAreaOverlay::~CropAreaOverlay() {
    _unsubscribe();
    for (HandleArea& entry : _handles) {
        entry.area->remove(*entry.drag);
    }
}

QRectF CropAreaOverlay::hitRect(Handle handle, const QRectF& area) {
    const double l = area.left();
    const double t = area.top();
    const double r = area.right();
    const double b = area.bottom();
    const double w = std::max(area.width() - 44, 0.0);
    const double h = std::max(area.height() - 44, 0.0);
    switch (handle) {
    case Handle::top:
        return {l + 22, t - 38, w, 76};
    case Handle::bottom:
        return {l + 22, b - 38, w, 60};
    case Handle::left:
        return {l - 38, t + 22, 76, h};
    case Handle::right:
        return {r - 38, t + 22, 76, h};
    case Handle::topLeft:
        return {l - 38, t - 38, 76, 76};
    case Handle::topRight:
        return {r - 38, t - 38, 76, 76};
    case Handle::bottomLeft:
        return {l - 38, b - 38, 76, 60};
    case Handle::bottomRight:
        return {r - 38, b - 38, 76, 60};
    }
    return {};
}

QRectF CropAreaOverlay::dragged(Handle handle, const QRectF& area, QPointF delta,
                                std::optional<double> lock, const QRectF& bounds) {
    double l = area.left();
    double t = area.top();
    double r = area.right();
    double b = area.bottom();
    const double dx = delta.x();
    const double dy = delta.y();
    const bool movesLeft =
        handle == Handle::topLeft || handle == Handle::bottomLeft || handle == Handle::left;
    const bool movesRight =
        handle == Handle::topRight || handle == Handle::bottomRight || handle == Handle::right;
    const bool movesTop =
        handle == Handle::topLeft || handle == Handle::topRight || handle == Handle::top;
    const bool movesBottom =
        handle == Handle::bottomLeft || handle == Handle::bottomRight || handle == Handle::bottom;
    l += movesLeft ? dx : 0;
    r += movesRight ? dx : 0;
    t += movesTop ? dy : 0;
    b += movesBottom ? dy : 0;
    double left = l;
    double top = t;
    double width = r - l;
    double height = b - t;

    if (lock) {
        const double k = *lock;
        bool byWidth = std::abs(dx) >= std::abs(dy);
        if (handle == Handle::left || handle == Handle::right) {
            byWidth = true;
        } else if (handle == Handle::top || handle == Handle::bottom) {
            byWidth = false;
        }
        if (byWidth) {
            height = k * width;
        } else {
            width = height / k;
        }
        // A corner keeps its opposite sides where they were.
        if (handle == Handle::topLeft || handle == Handle::bottomLeft) {
            left = r - width;
        }
        if (handle == Handle::topLeft || handle == Handle::topRight) {
            top = b - height;
        }
    }

    width = std::max(width, kMinimumSide);
    height = std::max(height, kMinimumSide);
    if (lock) {
        const double k = *lock;
        if (k > 1 && width <= kMinimumSide) {
            width = kMinimumSide;
            height = kMinimumSide * k;
        } else if (k <= 1 && height <= kMinimumSide) {
            width = kMinimumSide / k;
            height = kMinimumSide;
        }
    }

    if (left + width > bounds.right()) {
        left = std::min(left, bounds.right() - kMinimumSide);
        width = std::max(bounds.right() - left, kMinimumSide);
        if (lock) {
            height = *lock * width;
        }
    } else if (left < bounds.left()) {
        width -= bounds.left() - left;
        left = bounds.left();
        if (lock) {
            height = *lock * width;
        }
    }
    if (top + height > bounds.bottom()) {
        top = std::min(top, bounds.bottom() - kMinimumSide);
        height = std::max(bounds.bottom() - top, kMinimumSide);
        if (lock) {
            width = height / *lock;
        }
    } else if (top < bounds.top()) {
        height -= bounds.top() - top;
        top = bounds.top();
        if (lock) {
            width = height / *lock;
        }
    }
    return {left, top, width, height};
}

void CropAreaOverlay::resizeEvent(QResizeEvent*) {
    rebuild();
}

void CropAreaOverlay::rebuild() {
    _areaRect = cropAreaInView(_layer, _camera.value());
    if (!_areaRect) {
        // Not laid out yet: no handles at all.
        setMask(QRegion(-1, -1, 1, 1));
        update();
        return;
    }
    QRegion region;
    for (const HandleArea& entry : _handles) {
        region += hitRect(entry.handle, *_areaRect).toAlignedRect();
    }
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    update();
}

void CropAreaOverlay::dragStart(Handle handle) {
    if (_active || _layer.pinching() || _layer.turningDial()) {
        _ignored.insert(handle);
        return;
    }
    _active = handle;
    _layer.setDraggingHandle(true);
    _layer.beginInteraction(true);
    rebuild();
}

void CropAreaOverlay::dragUpdate(Handle handle, QPointF delta) {
    if (_active != handle || _ignored.contains(handle) || !_areaRect) {
        return;
    }
    const QRectF area =
        dragged(handle, *_areaRect, delta, _layer.aspectLock(), QRectF(QPointF(), size()));
    const QTransform& camera = _camera.value();
    const double s = camera.m11();
    _layer.setCrop(QRectF(QPointF((area.left() - camera.dx()) / s, (area.top() - camera.dy()) / s),
                          QSizeF(area.width() / s, area.height() / s)));
    _layer.setCropPending(true);
    _layer.snapToCoverage();
}

void CropAreaOverlay::dragEnd(Handle handle) {
    if (_ignored.erase(handle) > 0 || _active != handle) {
        return;
    }
    _active.reset();
    _layer.setDraggingHandle(false);
    _layer.endInteraction();
    rebuild();
}

void CropAreaOverlay::paintEvent(QPaintEvent*) {
    if (!_areaRect) {
        return;
    }
    const QRectF a = *_areaRect;
    const bool locked = _layer.aspectLock().has_value();
    QPainter painter(this);
    auto highlight = [&](Handle edge, const QRectF& rect) {
        if (locked || _active == edge) {
            painter.fillRect(rect, Qt::white);
        }
    };
    highlight(Handle::top, QRectF(QPointF(a.left(), a.top() - 1), QPointF(a.right(), a.top() + 1)));
    highlight(Handle::bottom,
              QRectF(QPointF(a.left(), a.bottom() - 1), QPointF(a.right(), a.bottom() + 1)));
    highlight(Handle::left,
              QRectF(QPointF(a.left() - 1, a.top()), QPointF(a.left() + 1, a.bottom())));
    highlight(Handle::right,
              QRectF(QPointF(a.right() - 1, a.top()), QPointF(a.right() + 1, a.bottom())));
}

// ---- CropRotationDial ----

CropRotationDial::CropRotationDial(CropImageLayer& layer, CropCamera& camera, QWidget* parent)
    : QWidget(parent), _layer(layer), _camera(camera), _area(*this) {
    _area.hitTest = [this](QPointF at) { return band().contains(at); };
    // Claims the pointer as it goes down: nothing else competes for the band.
    _claim.claimOnDown = true;
    _area.add(_claim);
    _area.onPointer = [this](const PointerEvent& event) { pointer(event); };
    _unsubscribe = Emitter::subscribe({&layer, &camera}, [this] { rebuild(); });
    rebuild();
}

CropRotationDial::~CropRotationDial() {
    _unsubscribe();
    _area.remove(_claim);
    if (_active) {
        finish();
    }
    _tapTimer.reset();
}

QRectF CropRotationDial::band() const {
    const auto area = cropAreaInView(_layer, _camera.value());
    if (!area || width() <= 0 || area->bottom() >= height()) {
        return {};
    }
    return QRectF(QPointF(0, area->bottom()), QPointF(width(), height()));
}

void CropRotationDial::resizeEvent(QResizeEvent*) {
    rebuild();
}

void CropRotationDial::rebuild() {
    const QRect rect = band().toAlignedRect();
    setMask(rect.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(rect));
}

void CropRotationDial::pointer(const PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::down:
        start(event.kind, event.position);
        break;
    case PointerPhase::move:
        move(event.position);
        break;
    case PointerPhase::up:
    case PointerPhase::cancel:
        finish();
        break;
    default:
        break;
    }
}

void CropRotationDial::start(PointerKind kind, QPointF at) {
    if (_active || _layer.pinching() || _layer.draggingHandle()) {
        return;
    }
    _active = true;
    _dragging = false;
    _dragDistance = 0;
    _travel = QPointF();
    _last = at;
    _kind = kind;
    _layer.setTurningDial(true);
}

void CropRotationDial::move(QPointF at) {
    if (!_active) {
        return;
    }
    const QPointF delta = at - _last;
    _last = at;
    if (!_dragging) {
        _travel += delta;
        if (std::hypot(_travel.x(), _travel.y()) <= dragSlopFor(_kind)) {
            return;
        }
        _dragging = true;
        _tapCount = 0;
        _tapTimer.reset();
        _layer.beginInteraction();
        _startAngle = _layer.renderRotate();
        _layer.captureRotationFloor();
        _dragDistance = _travel.x();
    } else {
        _dragDistance += delta.x();
    }
    const double degrees = _dragDistance / kPixelsPerDegree;
    _layer.rotateCovered(_startAngle - degrees * std::numbers::pi / 180,
                         _layer.rotationScaleFloor());
}

void CropRotationDial::finish() {
    if (!_active) {
        return;
    }
    _active = false;
    if (_dragging) {
        _layer.endInteraction();
    } else {
        countTap();
    }
    _layer.setTurningDial(false);
}

void CropRotationDial::countTap() {
    _tapTimer.reset();
    if (_tapCount == 1) {
        _tapCount = 0;
        _layer.resetRotation();
        return;
    }
    _tapCount = 1;
    _tapTimer = timers().oneShot(kDoubleTapWindow, [this] { _tapCount = 0; });
}

// ---- Dial painting ----

std::vector<CropDialMark> cropDialMarks(const QRectF& crop, const QRectF& visible, double angle,
                                        double p) {
    const double radius = visible.width() / 2;
    const QPointF centre(crop.center().x(), crop.bottom() + 42 * p - radius);
    std::vector<CropDialMark> marks;
    marks.reserve(180);
    auto mark = [&](double turn, int degrees, int label) {
        // (0, R) turned clockwise by `turn`.
        const QPointF at = centre + QPointF(-radius * std::sin(turn), radius * std::cos(turn));
        const bool major = degrees % 10 == 0;
        marks.push_back({at, turn, major, major ? QString::number(label) : QString()});
    };
    for (int i = 0; i <= 178; i += 2) {
        const double offset = i * std::numbers::pi / 180;
        mark(angle + offset, i, -i);
        mark(angle - offset, i, i);
    }
    return marks;
}

void paintCropRotationDial(QPainter& painter, const QRectF& crop, const QRectF& visible,
                           double angle, double p) {
    const QColor onMedia = MediaHost::current().onMedia();
    const double radius = visible.width() / 2;
    const QPointF centre(crop.center().x(), crop.bottom() + 42 * p - radius);
    const QRectF band(QPointF(visible.left(), crop.bottom()), visible.bottomRight());
    painter.save();
    painter.setClipRect(band, Qt::IntersectClip);
    // Labels are set in view pixels: 12 px, weight 600.
    QFont font = MediaHost::current().body();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double away = (metrics.height() / 2 + 4) * p;
    // Most of the circle lies above the band; a dot is skipped when neither it nor its label can
    // reach the band, which saves setting dozens of turned labels every frame.
    const double labelReach =
        std::hypot(metrics.horizontalAdvance(QStringLiteral("-180")) / 2 + 1, metrics.height() / 2);
    const double reach = away + (labelReach + kMajorDot) * p;
    const QRectF reachable = band.adjusted(-reach, -reach, reach, reach);
    for (const CropDialMark& m : cropDialMarks(crop, visible, angle, p)) {
        if (!reachable.contains(m.position)) {
            continue;
        }
        const double size = (m.major ? kMajorDot : kMinorDot) * p;
        painter.setPen(QPen(onMedia, size, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(m.position);
        if (m.label.isEmpty()) {
            continue;
        }
        // Towards the circle's centre, half the label's height plus 4 px from the dot, turned
        // with the dot.
        const QPointF inward = centre - m.position;
        const double length = std::hypot(inward.x(), inward.y());
        const QPointF at = length > 0 ? m.position + inward * (away / length) : m.position;
        painter.save();
        painter.translate(at);
        painter.rotate(m.angle * 180 / std::numbers::pi);
        painter.scale(p, p);
        const double width = metrics.horizontalAdvance(m.label);
        painter.drawText(QRectF(-width / 2 - 1, -metrics.height() / 2, width + 2, metrics.height()),
                         Qt::AlignCenter, m.label);
        painter.restore();
    }
    QPainterPath needle;
    const QPointF apex(crop.center().x(), crop.bottom() + 54 * p);
    needle.moveTo(apex);
    needle.lineTo(apex + QPointF(4.5 * p, 9 * p));
    needle.lineTo(apex + QPointF(-4.5 * p, 9 * p));
    needle.closeSubpath();
    painter.fillPath(needle, onMedia);
    painter.restore();
}

} // namespace vexo
