/*
 * Keeps one pose, a scale and a translation, and changes it from touch, from a release spring or
 * from an animated zoom. A gesture runs start, update and end: captured references turn each focal
 * point into a pose, over-pan goes first to the pager or the dismiss carrier, and the remainder is
 * rubber-banded. Ending the gesture hands over the velocity and springs back to a pose within
 * limits. Gesture start, settle and zoom each stop running animations first, and each pose change
 * ends in commit, which notifies.
 */
#include "app/models/gallery/zoom_pan_model.h"

#include "app/core/design/design_motion.h"
#include "vexo/src/anim/named_curves.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

ZoomPose lerpPose(const ZoomPose& a, const ZoomPose& b, double k) {
    return {a.scale + (b.scale - a.scale) * k, a.translation + (b.translation - a.translation) * k};
}

} // namespace

ZoomPanModel::ZoomPanModel(QSizeF content)
    : _content(content), _zoomTo(std::make_unique<vexo::AnimationController>(kZoomToDuration)) {
    _zoomTo->addListener([this] {
        const double k = vexo::Curves::glide(std::clamp(_zoomTo->value(), 0.0, 1.0));
        ZoomPose pose = lerpPose(_zoomFrom, _zoomTarget, k);
        // Interpolated translations are bounded at each step's own scale, since two valid end
        // poses don't guarantee valid ones between them.
        if (_viewport) {
            pose.translation =
                inBoundsTranslation(pose.translation, *_viewport, fittedSize(), pose.scale);
        }
        commit(pose);
    });
}

ZoomPanModel::~ZoomPanModel() = default;

void ZoomPanModel::setContentSize(QSizeF content) {
    _content = content;
    notifyListeners();
}

void ZoomPanModel::setViewport(QSizeF viewport) {
    if (_viewport == viewport) {
        return;
    }
    _viewport = viewport;
    notifyListeners();
}

QSizeF ZoomPanModel::fittedSize() const {
    return _viewport ? _content * fitScale(_content, *_viewport) : QSizeF();
}

bool ZoomPanModel::isAnimating() const {
    return static_cast<bool>(_settleFrames) || _zoomTo->isAnimating();
}

QPointF ZoomPanModel::toViewport(QPointF contentPoint) const {
    if (!_viewport) {
        return contentPoint;
    }
    const double fit = fitScale(_content, *_viewport);
    const QSizeF fitted = fittedSize();
    const QPointF layout((_viewport->width() - fitted.width()) / 2 + contentPoint.x() * fit,
                         (_viewport->height() - fitted.height()) / 2 + contentPoint.y() * fit);
    // The page's mapping is viewport = translation + layout * scale, with layout measured from the
    // viewport's corner; captureReferences inverts it to find its anchor.
    return _t + layout * _s;
}

void ZoomPanModel::pointerDown(int pointer) {
    _pointers.insert(pointer);
    // The peak count survives until the last finger lifts, so a pinch that drops to one finger is
    // still known as a two-finger gesture.
    _maxPointers = std::max(_maxPointers, static_cast<int>(_pointers.size()));
}

void ZoomPanModel::pointerUp(int pointer) {
    _pointers.erase(pointer);
    if (_pointers.empty()) {
        _maxPointers = 0;
    }
}

void ZoomPanModel::captureReferences(QPointF focal, int pointerCount) {
    // The anchor is the layout point under the fingers. With focal x 200, translation -100 and
    // scale 2 it is 150; at scale 2.5 the pinch puts the translation at 200 - 375 = -175, before
    // bounding, and the point stays under the fingers.
    _refs = References{_t, _s, (focal - _t) / _s, focal, pointerCount};
}

void ZoomPanModel::start(QPointF focal, int pointerCount, std::chrono::microseconds time) {
    stopAnimations();
    captureReferences(focal, pointerCount);
    _pagerForwarded = 0;
    _carrierForwarded = 0;
    _pagerEngaged = false;
    _carrierEngaged = false;
    _velocity = {};
    _lastTime = time;
    _lastFocal = focal;
}

void ZoomPanModel::update(QPointF focal, double gestureScale, int pointerCount,
                          std::chrono::microseconds time) {
    if (!_viewport) {
        return;
    }
    if (!_refs || pointerCount != _refs->pointerCount) {
        captureReferences(focal, pointerCount);
        // A joining finger carries the gesture's scale so far; the new reference absorbs it.
        if (_refs) {
            // At scale 1.5 with a gesture scale of 1.5 the reference becomes 1.0, so a next
            // gesture scale of 1.6 gives 1.6 and not 2.4.
            _refs->scale = _s / (gestureScale > 0 ? gestureScale : 1.0);
        }
    }
    if (_lastTime) {
        const double dt = std::chrono::duration<double>(time - *_lastTime).count();
        if (dt > 0) {
            _velocity = (focal - _lastFocal) / dt;
        }
    }
    _lastTime = time;
    _lastFocal = focal;
    if (pointerCount >= 2) {
        updatePinch(focal, gestureScale);
    } else {
        updatePan(focal);
    }
    commit({_s, _t});
}

void ZoomPanModel::updatePinch(QPointF focal, double gestureScale) {
    const double raw = _refs->scale * gestureScale;
    const double clamped = std::clamp(raw, 1.0, kMaxScale);
    _s = clamped + applyRubberBand(raw - clamped, kScaleBand);
    _t = inBoundsTranslation(focal - _refs->anchor * _s, *_viewport, fittedSize(), _s);
}

bool ZoomPanModel::canForwardToCarrier() const {
    return !(_maxPointers >= 2 && _s > 1.01);
}

void ZoomPanModel::updatePan(QPointF focal) {
    const QSizeF view = *_viewport;
    const QSizeF fitted = fittedSize();
    const QPointF raw = _refs->translation + (focal - _refs->focal);
    const QPointF bounded = inBoundsTranslation(raw, view, fitted, _s);

    double residueX = 0;
    const double baseX = bounded.x();
    // Sideways over-pan reaches the pager only when the picture is wider than the viewport; a
    // narrower one keeps it all as rubber band.
    if (_s * fitted.width() > view.width() + 0.5) {
        const double overflow = raw.x() - baseX;
        if (std::abs(overflow) >= 0.5) {
            // Pager movement has the opposite sign to the finger. An overflow of 30 asks for -30;
            // if the pager moves -20, a residue of 10 is left to band, and an overflow of 35 next
            // asks for -15 more.
            const double request = -overflow - _pagerForwarded;
            if (std::abs(request) >= 0.5 && handOff.nudgePager) {
                const double moved = handOff.nudgePager(request);
                _pagerForwarded += moved;
                if (std::abs(moved) >= 0.5) {
                    _pagerEngaged = true;
                }
            }
            residueX = overflow + _pagerForwarded;
        } else {
            // Back inside the bounds the tally restarts, but the engaged flag stays set so that
            // end still settles the pager.
            _pagerForwarded = 0;
            residueX = overflow;
        }
    } else {
        residueX = raw.x() - baseX;
    }

    const double baseY = bounded.y();
    const double overflowY = raw.y() - baseY;
    double residueY = overflowY;
    if (canForwardToCarrier() && std::abs(overflowY) >= 0.5) {
        // The carrier moves with the finger, so nothing is negated here: an overflow of 40 with 25
        // already taken requests 15.
        const double request = overflowY - _carrierForwarded;
        if (std::abs(request) >= 0.5 && handOff.dismissDrag) {
            const double moved = handOff.dismissDrag(request);
            _carrierForwarded += moved;
            if (std::abs(moved) >= 0.5) {
                _carrierEngaged = true;
            }
        }
        residueY = overflowY - _carrierForwarded;
    } else {
        _carrierForwarded = 0;
    }
    _t = {baseX + applyRubberBand(residueX, kPanBand), baseY + applyRubberBand(residueY, kPanBand)};
}

void ZoomPanModel::end() {
    if (_pagerEngaged && handOff.settlePager) {
        handOff.settlePager(-_velocity.x());
    }
    if (_carrierEngaged && handOff.dismissDragEnd) {
        handOff.dismissDragEnd(_velocity.y());
    }
    _pagerEngaged = false;
    _carrierEngaged = false;
    _pagerForwarded = 0;
    _carrierForwarded = 0;
    _lastTime.reset();
    _refs.reset();
    const double targetScale = std::clamp(_s, 1.0, kMaxScale);
    const QPointF targetT =
        _viewport ? inBoundsTranslation(_t, *_viewport, fittedSize(), targetScale) : _t;
    const QPointF gap = _t - targetT;
    // The gap is compared squared, so 0.25 means half a pixel; below that, with the scale within
    // its limits, no spring starts.
    if (QPointF::dotProduct(gap, gap) < 0.25 && std::abs(_s - targetScale) <= 1e-4) {
        return;
    }
    runSettle({_s, _t}, {targetScale, targetT});
}

void ZoomPanModel::runSettle(ZoomPose from, ZoomPose to) {
    stopAnimations();
    if (motion().reducedMotion()) {
        commit(to);
        return;
    }
    _settleFrom = from;
    _settleTo = to;
    _settleStart.reset();
    _settleFrames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds now) {
        // Time counts from the first frame delivered, so the spring begins at progress zero
        // however late that frame comes.
        if (!_settleStart) {
            _settleStart = now;
        }
        const double t = std::chrono::duration<double>(now - *_settleStart).count();
        const vexo::SpringSimulation spring(settleSpring(), 0.0, 1.0, 0.0);
        const bool done = spring.isDone(t);
        const double k = done ? 1.0 : spring.x(t);
        commit(lerpPose(_settleFrom, _settleTo, k));
        if (done) {
            _settleFrames.reset();
        }
    });
}

void ZoomPanModel::zoomTo(const QRectF& rect) {
    if (!_viewport) {
        return;
    }
    stopAnimations();
    _zoomFrom = {_s, _t};
    _zoomTarget = zoomPoseFor(rect, _content, *_viewport);
    if (motion().reducedMotion()) {
        commit(_zoomTarget);
        return;
    }
    _zoomTo->setValue(0.0);
    _zoomTo->animateTo(1.0, kZoomToDuration);
}

void ZoomPanModel::doubleTap(QPointF at) {
    if (!_viewport || tapEdgeOf(at, *_viewport)) {
        return;
    }
    zoomTo(doubleTapZoomRect(at, _s, _content, *_viewport));
}

void ZoomPanModel::setPose(ZoomPose pose) {
    // Writing back the pose already held must not cancel a gesture or notify. A different pose
    // drops the references, so the next update captures new ones from it.
    if (std::abs(pose.scale - _s) < 1e-9 && pose.translation == _t) {
        return;
    }
    _refs.reset();
    _pagerForwarded = 0;
    _pagerEngaged = false;
    stopAnimations();
    commit(pose);
}

void ZoomPanModel::stopAnimations() {
    _settleFrames.reset();
    _zoomTo->stop();
}

void ZoomPanModel::commit(ZoomPose pose) {
    _s = pose.scale;
    _t = pose.translation;
    notifyListeners();
}

void publishZoomState(vexo::ValueEmitter<bool>* flag, bool central, bool zoomed) {
    if (flag && central) {
        flag->setValue(zoomed);
    }
}

void withdrawZoomState(vexo::ValueEmitter<bool>* flag, bool central) {
    if (flag && central && flag->value()) {
        flag->setValue(false);
    }
}

} // namespace tovik
