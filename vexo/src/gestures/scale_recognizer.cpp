/*
 * Follows a changing set of touches and pan-zoom pointers and reports their common movement,
 * spread and turn as one gesture. Each pointer event updates _points or _panZooms, and the focal
 * point, scale and rotation are computed afresh from those maps. Before the win, update() only
 * checks whether the movement is enough to claim; acceptGesture then sends onStart, and later
 * updates go to onUpdate. Pointers are added and removed through changePointers, which sets a new
 * baseline so that the values carry on smoothly. onEnd follows when removePointer takes away the
 * last pointer of a started gesture.
 */
#include "vexo/src/gestures/recognizer_support.h"
#include "vexo/src/gestures/recognizers.h"

#include <cmath>
#include <iterator>
#include <numbers>

namespace vexo {

int ScaleRecognizer::pointerCount() const {
    return static_cast<int>(_points.size() + 2 * _panZooms.size());
}

// Pointers already tracked are no obstacle, so fingers can join at any time, during a running
// gesture too.
bool ScaleRecognizer::isPointerAllowed(const PointerEvent& event) const {
    if (event.phase == PointerPhase::panZoomStart) {
        return true;
    }
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0;
}

void ScaleRecognizer::didAddPointer(const PointerEvent& event) {
    if (_points.empty() && _panZooms.empty()) {
        _kind = event.kind;
        _won = false;
        _started = false;
    }
    changePointers([&] {
        if (event.phase == PointerPhase::panZoomStart) {
            _panZooms[event.pointer] = PanZoom{event.position};
        } else {
            _points[event.pointer] = event.position;
        }
    });
    // First sample for the new set of pointers; it has to follow changePointers, which resets the
    // tracker.
    _velocity.add(event.time, focalPoint());
    if (_won) {
        // A pointer joining a gesture already under way belongs to it.
        resolvePointer(event.pointer, true);
    }
}

void ScaleRecognizer::handlePointer(const PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::move:
        // A move of a pointer that was rejected or removed finds no entry and is ignored; plain
        // indexing would add it back.
        if (_points.contains(event.pointer)) {
            _points[event.pointer] = event.position;
            update(event.time);
        }
        break;
    case PointerPhase::panZoomUpdate:
        if (const auto found = _panZooms.find(event.pointer); found != _panZooms.end()) {
            found->second.pan = event.pan;
            found->second.scale = event.scale;
            found->second.rotation = event.rotation;
            update(event.time);
        }
        break;
    case PointerPhase::up:
    case PointerPhase::cancel:
    case PointerPhase::panZoomEnd:
        removePointer(event.pointer, event.time);
        break;
    default:
        break;
    }
}

void ScaleRecognizer::acceptGesture(int pointer) {
    if (_won || (!_points.contains(pointer) && !_panZooms.contains(pointer))) {
        return;
    }
    // Guards against re-entry: resolving the other pointers may call this method again, and the
    // check at the top then returns.
    _won = true;
    resolve(true); // the other pointers of the gesture
    _started = true;
    const auto alive = life();
    callIfSet(onStart, ScaleStartDetails{_initialFocal, pointerCount()});
    // onStart may destroy the recognizer or lead to the gesture's end, and no update may follow
    // then.
    if (alive.expired() || !_started) {
        return;
    }
    const QPointF focal = focalPoint();
    if (focal != _lastFocal || currentScale() != 1.0 || currentRotation() != 0.0) {
        const QPointF delta = focal - _lastFocal;
        _lastFocal = focal;
        callIfSet(onUpdate, ScaleUpdateDetails{focal, delta, currentScale(), currentRotation(),
                                               pointerCount()});
    }
}

// Drops just this pointer; the remaining ones go on from a new baseline.
void ScaleRecognizer::rejectGesture(int pointer) {
    if (!_points.contains(pointer) && !_panZooms.contains(pointer)) {
        return;
    }
    stopTrackingPointer(pointer);
    changePointers([&] {
        _points.erase(pointer);
        _panZooms.erase(pointer);
    });
}

// Plain average in which a pan-zoom weighs as much as one touch, although pointerCount() counts it
// as two. A touch at (0, 0) and a pan-zoom at (90, 30) give (45, 15). With no pointers the result
// is the origin, which avoids a division by zero.
QPointF ScaleRecognizer::focalPoint() const {
    QPointF sum;
    int count = 0;
    for (const auto& [pointer, at] : _points) {
        sum += at;
        ++count;
    }
    for (const auto& [pointer, panZoom] : _panZooms) {
        sum += panZoom.start + panZoom.pan;
        ++count;
    }
    return count == 0 ? QPointF() : sum / count;
}

double ScaleRecognizer::span(QPointF focal) const {
    if (_points.size() < 2) {
        return 0;
    }
    double sum = 0;
    for (const auto& [pointer, at] : _points) {
        sum += pointDistance(at, focal);
    }
    return sum / static_cast<double>(_points.size());
}

// Uses the two touches with the lowest pointer ids, since the map is ordered by id; further
// fingers do not affect the angle.
std::optional<double> ScaleRecognizer::lineAngle() const {
    if (_points.size() < 2) {
        return std::nullopt;
    }
    auto it = _points.begin();
    const QPointF a = it->second;
    const QPointF b = std::next(it)->second;
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

// The touch part and each pan-zoom part are ratios to their baseline and multiply: a span going
// from 40 to 60 together with a pan-zoom going from 1.0 to 2.0 gives 3.0 on a base of 1.
double ScaleRecognizer::currentScale() const {
    double scale = _baseScale;
    const double now = span(focalPoint());
    if (_initialSpan > 0 && now > 0) {
        scale *= now / _initialSpan;
    }
    for (const auto& [pointer, panZoom] : _panZooms) {
        if (panZoom.scaleAtBase != 0) {
            scale *= panZoom.scale / panZoom.scaleAtBase;
        }
    }
    return scale;
}

double ScaleRecognizer::currentRotation() const {
    double rotation = _baseRotation;
    const auto line = lineAngle();
    if (line && _initialLine) {
        double turn = *line - *_initialLine;
        // The shorter way round.
        while (turn > std::numbers::pi) {
            turn -= 2 * std::numbers::pi;
        }
        while (turn < -std::numbers::pi) {
            turn += 2 * std::numbers::pi;
        }
        rotation += turn;
    }
    for (const auto& [pointer, panZoom] : _panZooms) {
        rotation += panZoom.rotation - panZoom.rotationAtBase;
    }
    return rotation;
}

void ScaleRecognizer::update(std::chrono::microseconds time) {
    const QPointF focal = focalPoint();
    // Sampled before the win as well, so the tracker already holds the movement that led to the
    // claim.
    _velocity.add(time, focal);
    if (!_won) {
        if (claimable()) {
            resolve(true);
        }
        return;
    }
    if (!_started) {
        return;
    }
    const QPointF delta = focal - _lastFocal;
    _lastFocal = focal;
    callIfSet(onUpdate,
              ScaleUpdateDetails{focal, delta, currentScale(), currentRotation(), pointerCount()});
}

void ScaleRecognizer::removePointer(int pointer, std::chrono::microseconds time) {
    if (!_points.contains(pointer) && !_panZooms.contains(pointer)) {
        return;
    }
    // Taken while the pointer still counts. Lifting two fingers one after the other ends with a
    // count of 1, that of the last finger.
    const int countBefore = pointerCount();
    const QPointF velocity = _velocity.velocity(time);
    stopTrackingPointer(pointer);
    changePointers([&] {
        _points.erase(pointer);
        _panZooms.erase(pointer);
    });
    if (!_won) {
        // The pointer has left the maps by now, so a rejectGesture call for it returns early.
        resolvePointer(pointer, false);
    }
    if (!_points.empty() || !_panZooms.empty()) {
        return;
    }
    const bool started = _started;
    _won = false;
    _started = false;
    if (started) {
        callIfSet(onEnd, ScaleEndDetails{velocity, countBefore});
    }
}

// All limits are strict: with a slop of 10 the focal point must move more than 20. The span is an
// average distance from the centre, so two fingers must change their gap by more than 20 as well.
// A pan-zoom needs no slop for scale or rotation.
bool ScaleRecognizer::claimable() const {
    const double slop = dragSlopFor(_kind);
    const QPointF focal = focalPoint();
    if (pointDistance(focal, _initialFocal) > 2 * slop) {
        return true;
    }
    if (_initialSpan > 0 && std::abs(span(focal) - _initialSpan) > slop) {
        return true;
    }
    return !_panZooms.empty() && (currentScale() != 1.0 || currentRotation() != 0.0);
}

void ScaleRecognizer::changePointers(const std::function<void()>& mutate) {
    const bool had = !_points.empty() || !_panZooms.empty();
    const double scale = had ? currentScale() : 1.0;
    const double rotation = had ? currentRotation() : 0.0;
    mutate();
    _baseScale = scale;
    _baseRotation = rotation;
    const QPointF focal = focalPoint();
    _initialSpan = span(focal);
    _initialLine = lineAngle();
    // Pan-zoom events carry running totals, so the current totals become the new zero point; their
    // share is already in the base values.
    for (auto& [pointer, panZoom] : _panZooms) {
        panZoom.scaleAtBase = panZoom.scale;
        panZoom.rotationAtBase = panZoom.rotation;
    }
    if (!_won) {
        _initialFocal = focal;
    }
    // Makes the next focal delta start from the new set of pointers, and the tracker is emptied
    // for the same reason: the jump of the average is not movement.
    _lastFocal = focal;
    _velocity.reset();
}

} // namespace vexo
