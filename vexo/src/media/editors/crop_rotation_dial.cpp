/*
 * Turns drags and double taps on the strip under the crop into rotation calls on the crop layer,
 * and draws the scale that shows the angle. Changes of the layer or camera and resizes lead to
 * `rebuild`, which masks the widget to the band that the hit test also uses. A press runs through
 * `start`, `move` and `finish`: `move` holds back until the drag slop is passed, and `finish`
 * either ends the interaction or counts a tap. The widget has no paint event; the free functions
 * at the end draw with a caller's painter in frame space.
 */
#include "vexo/src/media/editors/crop_rotation_dial.h"

#include "vexo/src/core/time_context.h"
#include "vexo/src/media/media_host.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo {
namespace {

// Dot diameters on the dial, in view pixels.
constexpr double kMajorDot = 5;
constexpr double kMinorDot = 2;

} // namespace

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
    // Comes first, so that layer changes made by `finish` below cannot call `rebuild` on a widget
    // being torn down.
    _unsubscribe();
    // `_claim` is declared after `_area` and so is destroyed before it; it has to leave the area
    // while both exist.
    _area.remove(_claim);
    if (_active) {
        finish();
    }
    // Comes after `finish`, which may count a tap and start this timer, whose callback holds
    // `this`.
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
    // Qt takes an empty mask as no mask, which would uncover the whole widget; one pixel outside
    // it hides everything instead.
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
    // A press refused here leaves `_active` false, so its later moves and release are ignored too,
    // even if the pinch ends first.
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
        // Slop is measured in both directions, but only the sideways part turns the image. That
        // part is kept when the drag begins, so the turn counts from the point of the press.
        _travel += delta;
        if (std::hypot(_travel.x(), _travel.y()) <= dragSlopFor(_kind)) {
            return;
        }
        _dragging = true;
        // A drag between two taps keeps them from pairing up as a double tap.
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
    // Worked out from the start angle and the whole distance, not from the layer's current angle:
    // 36.13 px to the right is 10 degrees, so the target is the start angle less 0.1745.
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
    // Taps are counted on release, so the 300 ms run from the first release to the second.
    if (_tapCount == 1) {
        _tapCount = 0;
        _layer.resetRotation();
        return;
    }
    _tapCount = 1;
    _tapTimer = timers().oneShot(kDoubleTapWindow, [this] { _tapCount = 0; });
}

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
    // Positive labels go against the turn, so the dot at the lowest point reads the angle itself:
    // at 10 degrees, the dot labelled 10 gets turn 0. The 90 steps of two dots fill the 180
    // reserved.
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
    // Must match the centre in `cropDialMarks`, or the labels would no longer sit on the dots'
    // radii.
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
    // Uses half the diagonal of the label "-180", so the bound holds however the label is turned.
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
        // A view of no width gives a circle of radius 0; the label then stays on its dot rather
        // than dividing by zero.
        const QPointF at = length > 0 ? m.position + inward * (away / length) : m.position;
        painter.save();
        painter.translate(at);
        painter.rotate(m.angle * 180 / std::numbers::pi);
        // Back to view pixels, the unit of the font metrics used below.
        painter.scale(p, p);
        const double width = metrics.horizontalAdvance(m.label);
        painter.drawText(QRectF(-width / 2 - 1, -metrics.height() / 2, width + 2, metrics.height()),
                         Qt::AlignCenter, m.label);
        painter.restore();
    }
    QPainterPath needle;
    // The needle stays upright while the dots turn; its tip is 12 view pixels below the circle's
    // lowest point (54 - 42).
    const QPointF apex(crop.center().x(), crop.bottom() + 54 * p);
    needle.moveTo(apex);
    needle.lineTo(apex + QPointF(4.5 * p, 9 * p));
    needle.lineTo(apex + QPointF(-4.5 * p, 9 * p));
    needle.closeSubpath();
    painter.fillPath(needle, onMedia);
    painter.restore();
}

} // namespace vexo
