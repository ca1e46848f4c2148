/*
 * Turns pointer events into taps, double taps, long presses, drags and scale gestures, reported
 * through optional callbacks. Each recognizer records a press in didAddPointer, follows it in
 * handlePointer, and claims it or gives it up through resolvePointer; the outcome comes back
 * through acceptGesture or rejectGesture. Winning and recognising are separate conditions that can
 * come in either order, so flags such as _won, _released and _deadlinePassed remember the one that
 * came first. State is generally cleared before a final callback runs, and life() is sampled where
 * members are still needed after a call that may destroy the recognizer.
 */
#include "vexo/src/gestures/recognizers.h"

#include "vexo/src/core/time_context.h"

#include <QLineF>

#include <cmath>
#include <numbers>

namespace vexo {

namespace {

double pointDistance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// An unset std::function tests false; calling it anyway would throw std::bad_function_call.
template <typename F, typename... Args> void callIfSet(const F& callback, Args&&... args) {
    if (callback) {
        callback(std::forward<Args>(args)...);
    }
}

} // namespace

// ---- TapRecognizer ----

TapRecognizer::~TapRecognizer() = default;

// The button test is a mask, so further buttons held along with the primary one do not rule the
// press out. A press is refused while another is tracked, but a tap waiting in _firstPointer does
// not block one, which is how the second press of a double tap gets in.
bool TapRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0 &&
           !_pointer.has_value();
}

// Decides whether the press is the second half of a double tap, measured from where the first tap
// was released. A distance of exactly kDoubleTapSlop still counts.
void TapRecognizer::didAddPointer(const PointerEvent& event) {
    _second = false;
    if (_firstPointer) {
        if (pointDistance(event.position, _firstAt) <= kDoubleTapSlop) {
            _second = true;
        } else {
            // Too far from the first tap to be its second: that one is a tap now.
            const auto alive = life();
            // This may run the owner's tap callbacks, hence the check of alive before any member
            // is touched again.
            dropFirstTap();
            if (alive.expired()) {
                return;
            }
        }
    }
    _pointer = event.pointer;
    _downAt = event.position;
    _won = false;
    _released = false;
    // A second press stays silent here, and cancelPress leaves out onTapCancel for it in turn, so
    // the two callbacks stay paired.
    if (!_second) {
        callIfSet(onTapDown, event.position);
    }
}

void TapRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    switch (event.phase) {
    case PointerPhase::move:
        // Measured from the press and not from the previous move, so many small steps add up: the
        // tap is lost once the pointer is more than kTouchSlop away from where it went down.
        if (pointDistance(event.position, _downAt) > kTouchSlop) {
            giveUpPress(event.pointer);
        }
        break;
    case PointerPhase::up: {
        // Must be set before resolvePointer below, because acceptGesture reports the tap only when
        // it sees the release.
        _released = true;
        _upAt = event.position;
        stopTrackingPointer(event.pointer);
        if (onDoubleTap && !_second) {
            // Wait for a possible second tap before this one counts.
            GestureBinding::instance().arena().hold(event.pointer);
            // The finished press moves into the _first fields and _pointer is emptied, so that
            // isPointerAllowed lets a second press in. _firstWon keeps a win that came before the
            // release; a later one reaches acceptGesture through _firstPointer.
            _firstPointer = event.pointer;
            _firstAt = event.position;
            _firstWon = _won;
            _firstReportOnWin = false;
            _pointer.reset();
            _doubleTapTimer = timers().oneShot(kDoubleTapTimeout, [this] { firstTapTimedOut(); });
            break;
        }
        if (_won) {
            reportTap();
        } else {
            // The release itself claims the pointer; the tap is then reported from acceptGesture
            // if the claim succeeds.
            resolvePointer(event.pointer, true);
        }
        break;
    }
    case PointerPhase::cancel:
        giveUpPress(event.pointer);
        break;
    default:
        break;
    }
}

// If resolving leads to rejectGesture, that has already cleared _pointer and reported the cancel.
// The comparison afterwards keeps the cancel from being reported twice.
void TapRecognizer::giveUpPress(int pointer) {
    const auto alive = life();
    resolvePointer(pointer, false);
    if (!alive.expired() && _pointer == pointer) {
        cancelPress(); // the contest was decided already
    }
}

// A win can concern the current press or the released tap still waiting for a second one. The
// current press is reported now if it is already up, otherwise at its release. The waiting tap is
// reported now only if its wait is already over.
void TapRecognizer::acceptGesture(int pointer) {
    if (_pointer == pointer) {
        _won = true;
        if (_released) {
            reportTap();
        }
    } else if (_firstPointer == pointer) {
        _firstWon = true;
        if (_firstReportOnWin) {
            _firstPointer.reset();
            const auto alive = life();
            callIfSet(onTapUp, _firstAt);
            if (!alive.expired()) {
                callIfSet(onTap);
            }
        }
    }
}

void TapRecognizer::rejectGesture(int pointer) {
    if (_pointer == pointer) {
        // Saved first because cancelPress clears _second.
        const bool second = _second;
        const auto alive = life();
        cancelPress();
        if (second && !alive.expired() && _firstPointer) {
            // The second press became something else: the first is a tap after all.
            dropFirstTap();
        }
    } else if (_firstPointer == pointer) {
        // The waiting tap lost its contest, so its timer goes too and the onTapDown it once sent
        // is answered with a cancel.
        _firstPointer.reset();
        _doubleTapTimer.reset();
        callIfSet(onTapCancel);
    }
}

// Copies what it needs and clears the press before any callback, so a callback that leads to a new
// press finds the recognizer ready for it.
void TapRecognizer::reportTap() {
    const QPointF at = _upAt;
    const bool second = _second;
    _pointer.reset();
    _second = false;
    const auto alive = life();
    if (second) {
        _doubleTapTimer.reset();
        // _firstPointer is emptied before the release, so a win or loss that the release brings
        // for that pointer matches nothing here and the first tap is not reported on top of the
        // double tap.
        if (const auto first = std::exchange(_firstPointer, std::nullopt)) {
            GestureBinding::instance().arena().release(*first);
        }
        if (!alive.expired()) {
            callIfSet(onDoubleTap, at);
        }
        return;
    }
    callIfSet(onTapUp, at);
    if (!alive.expired()) {
        callIfSet(onTap);
    }
}

// Needs _pointer to be set, as it is read unchecked; both callers compare it with a pointer id
// first.
void TapRecognizer::cancelPress() {
    const int pointer = *_pointer;
    const bool second = _second;
    _pointer.reset();
    _second = false;
    stopTrackingPointer(pointer);
    if (!second) {
        callIfSet(onTapCancel);
    }
}

// Ends the wait of the first tap. If its contest is already won, the tap is reported here; if not,
// letting go of the arena allows the contest to be settled and acceptGesture reports it.
void TapRecognizer::firstTapTimedOut() {
    _doubleTapTimer.reset();
    if (!_firstPointer) {
        return;
    }
    if (_firstWon) {
        _firstPointer.reset();
        const auto alive = life();
        callIfSet(onTapUp, _firstAt);
        if (!alive.expired()) {
            callIfSet(onTap);
        }
        return;
    }
    // Set before the release, since acceptGesture may be called from inside it. _firstPointer
    // stays set so that the call can be matched.
    _firstReportOnWin = true;
    GestureBinding::instance().arena().release(*_firstPointer);
}

void TapRecognizer::dropFirstTap() {
    firstTapTimedOut();
}

// ---- LongPressRecognizer ----

bool LongPressRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down &&
           (event.buttons & (kPrimaryButton | kSecondaryButton)) != 0 && !_pointer.has_value();
}

void LongPressRecognizer::didAddPointer(const PointerEvent& event) {
    _pointer = event.pointer;
    _downAt = event.position;
    _won = false;
    _deadlinePassed = false;
    _recognised = false;
    const auto alive = life();
    callIfSet(onLongPressDown, event.position);
    // The callback may have destroyed the recognizer or ended this press; starting the timer then
    // would leave a deadline for a press that is gone.
    if (alive.expired() || _pointer != event.pointer) {
        return;
    }
    // With both buttons down the primary one decides, and the press has to wait out the timer like
    // any other.
    if ((event.buttons & kPrimaryButton) == 0) {
        // A right click is a long press at once.
        _deadlinePassed = true;
        resolvePointer(event.pointer, true);
        return;
    }
    // At the deadline an already won pointer is recognised directly. Otherwise it is claimed now,
    // and acceptGesture recognises it because _deadlinePassed is set.
    _timer = timers().oneShot(kLongPressTimeout, [this] {
        _timer.reset();
        _deadlinePassed = true;
        if (_won) {
            recognise();
        } else if (_pointer) {
            resolvePointer(*_pointer, true);
        }
    });
}

void LongPressRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    if (event.phase == PointerPhase::move) {
        // Once recognised, the press may wander any distance; before that, leaving the slop ends
        // it.
        if (!_recognised && pointDistance(event.position, _downAt) > kTouchSlop) {
            giveUp();
        }
        return;
    }
    if (event.phase == PointerPhase::up && _recognised) {
        reset();
        callIfSet(onLongPressUp);
        return;
    }
    // Reached by a release before recognition, which is a cancel for the owner, and by a cancelled
    // pointer in either state.
    if (event.isEnd()) {
        giveUp();
    }
}

void LongPressRecognizer::acceptGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    _won = true;
    if (_deadlinePassed) {
        recognise();
    }
}

void LongPressRecognizer::rejectGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    reset();
    callIfSet(onLongPressCancel);
}

// Needs both the deadline and the win, so it is called from whichever comes second. The
// _recognised check keeps onLongPress to one call per press.
void LongPressRecognizer::recognise() {
    if (_recognised || !_pointer) {
        return;
    }
    _recognised = true;
    callIfSet(onLongPress, _downAt);
}

// Resets before resolving, so that a rejectGesture call for this pointer finds no match and adds
// no second callback. The saved flag picks the ending: a long press already reported gets
// onLongPressUp, an unfinished one onLongPressCancel. _pointer must be set on entry.
void LongPressRecognizer::giveUp() {
    const int pointer = *_pointer;
    const bool recognised = _recognised;
    reset();
    resolvePointer(pointer, false);
    callIfSet(recognised ? onLongPressUp : onLongPressCancel);
}

void LongPressRecognizer::reset() {
    if (_pointer) {
        stopTrackingPointer(*_pointer);
    }
    _pointer.reset();
    _timer.reset();
    _won = false;
    _deadlinePassed = false;
    _recognised = false;
}

// ---- DragRecognizer ----

bool DragRecognizer::isPointerAllowed(const PointerEvent& event) const {
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0 &&
           !_pointer.has_value();
}

void DragRecognizer::didAddPointer(const PointerEvent& event) {
    _pointer = event.pointer;
    _kind = event.kind;
    _downAt = _last = event.position;
    _pending = {};
    _won = false;
    _started = false;
    _velocity.reset();
    // The press is the first velocity sample, taken after the reset so that nothing of the
    // previous drag leaks in.
    _velocity.add(event.time, event.position);
    const auto alive = life();
    callIfSet(onDown, event.position);
    // Claiming at once only wins the pointer; the drag still starts when the slop is passed.
    if (!alive.expired() && claimOnDown && _pointer == event.pointer) {
        resolvePointer(event.pointer, true);
    }
}

void DragRecognizer::handlePointer(const PointerEvent& event) {
    if (!_pointer || event.pointer != *_pointer) {
        return;
    }
    switch (event.phase) {
    case PointerPhase::move: {
        const QPointF delta = event.position - _last;
        // A veto before the win gives the press up. After it, the move is merely skipped, and
        // because _last stays put, the next accepted delta includes the skipped distance.
        if (vetoMove(event, delta)) {
            if (!_won && !_started) {
                giveUp();
            }
            return;
        }
        _last = event.position;
        _velocity.add(event.time, event.position);
        if (_started) {
            callIfSet(onUpdate, alongAxis(delta), event.position);
            return;
        }
        // The sum is signed, so moving back undoes progress: 6 to the right and then 6 to the left
        // leaves 0. Only the part along the axis is compared, so (30, 4) counts as 4 for a
        // vertical drag.
        _pending += delta;
        if (axisDistance(_pending) > dragSlopFor(_kind)) {
            if (_won) {
                start();
            } else {
                // _last and _pending are already up to date here, because acceptGesture may call
                // start() during this call.
                resolvePointer(event.pointer, true);
            }
        }
        break;
    }
    case PointerPhase::up:
        // A release before the slop was passed ends in onCancel, not onEnd, even if the pointer
        // had been won.
        if (_started) {
            finish(_velocity.velocity(event.time));
        } else {
            giveUp();
        }
        break;
    case PointerPhase::cancel:
        if (_started) {
            finish(std::nullopt);
        } else {
            giveUp();
        }
        break;
    default:
        break;
    }
}

void DragRecognizer::acceptGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    _won = true;
    // The win may come before the slop is passed, as with claimOnDown; handlePointer then calls
    // start() at a later move.
    if (!_started && axisDistance(_pending) > dragSlopFor(_kind)) {
        start();
    }
}

void DragRecognizer::rejectGesture(int pointer) {
    if (_pointer != pointer) {
        return;
    }
    clear();
    callIfSet(onCancel);
}

QPointF DragRecognizer::alongAxis(QPointF delta) const {
    switch (_axis) {
    case DragAxis::vertical:
        return {0, delta.y()};
    case DragAxis::horizontal:
        return {delta.x(), 0};
    case DragAxis::free:
        break;
    }
    return delta;
}

// For a free drag this is the straight-line length: (3, 4) gives 5.
double DragRecognizer::axisDistance(QPointF delta) const {
    switch (_axis) {
    case DragAxis::vertical:
        return std::abs(delta.y());
    case DragAxis::horizontal:
        return std::abs(delta.x());
    case DragAxis::free:
        break;
    }
    return std::hypot(delta.x(), delta.y());
}

// Reports the way covered while the claim was pending. A vertical drag pressed at (10, 10) and now
// at (12, 40) sends onStart with (10, 10), then onUpdate with delta (0, 30) and position (12, 40).
// onStart may end the drag, so _started is checked again before the update.
void DragRecognizer::start() {
    _started = true;
    const auto alive = life();
    callIfSet(onStart, _downAt);
    if (!alive.expired() && _started && !_pending.isNull()) {
        callIfSet(onUpdate, alongAxis(_pending), _last);
    }
}

// No velocity means the pointer was cancelled, which is reported as onCancel. Clearing comes
// first, so isDragging() is already false inside the callback.
void DragRecognizer::finish(std::optional<QPointF> velocity) {
    clear();
    if (velocity) {
        callIfSet(onEnd, alongAxis(*velocity));
    } else {
        callIfSet(onCancel);
    }
}

// Clearing before resolving makes rejectGesture ignore the pointer, which leaves a single
// onCancel.
void DragRecognizer::giveUp() {
    const int pointer = *_pointer;
    clear();
    resolvePointer(pointer, false);
    callIfSet(onCancel);
}

void DragRecognizer::clear() {
    if (_pointer) {
        stopTrackingPointer(*_pointer);
    }
    _pointer.reset();
    _won = false;
    _started = false;
    _pending = {};
}

// ---- ScaleRecognizer ----

int ScaleRecognizer::pointerCount() const {
    // A pan-zoom pointer stands for two fingers, so one touch plus one pan-zoom gives 3.
    return static_cast<int>(_points.size() + 2 * _panZooms.size());
}

bool ScaleRecognizer::isPointerAllowed(const PointerEvent& event) const {
    if (event.phase == PointerPhase::panZoomStart) {
        return true;
    }
    return event.phase == PointerPhase::down && (event.buttons & kPrimaryButton) != 0;
}

void ScaleRecognizer::didAddPointer(const PointerEvent& event) {
    // Only the first pointer starts a fresh gesture. This has to precede changePointers, which
    // reads _won to decide whether the start point may still move.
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
    // Added after changePointers, which empties the tracker.
    _velocity.add(event.time, focalPoint());
    if (_won) {
        // A pointer joining a gesture already under way belongs to it.
        resolvePointer(event.pointer, true);
    }
}

void ScaleRecognizer::handlePointer(const PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::move:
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
    // Set before resolve(true), so that acceptGesture calls for the other pointers return at once
    // and onStart is sent a single time.
    _won = true;
    resolve(true); // the other pointers of the gesture
    _started = true;
    const auto alive = life();
    callIfSet(onStart, ScaleStartDetails{_initialFocal, pointerCount()});
    if (alive.expired() || !_started) {
        return;
    }
    const QPointF focal = focalPoint();
    // Catches up on movement made before the win: from a start at (100, 100) to a focal point at
    // (140, 100) the first delta is (40, 0). Nothing is sent if nothing has changed.
    if (focal != _lastFocal || currentScale() != 1.0 || currentRotation() != 0.0) {
        const QPointF delta = focal - _lastFocal;
        _lastFocal = focal;
        callIfSet(onUpdate, ScaleUpdateDetails{focal, delta, currentScale(), currentRotation(),
                                               pointerCount()});
    }
}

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

// Average distance of the touches from the focal point. Two touches at (0, 0) and (100, 0) give
// 50, half the gap between them.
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

std::optional<double> ScaleRecognizer::lineAngle() const {
    if (_points.size() < 2) {
        return std::nullopt;
    }
    auto it = _points.begin();
    const QPointF a = it->second;
    const QPointF b = std::next(it)->second;
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

// Multiplies the scale kept from earlier sets of pointers by the change since the last one. With a
// base of 1.5 and a span grown from 50 to 60 the result is 1.8. Zero spans are skipped to avoid
// dividing by zero or collapsing the scale to 0.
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
        // Angles jump at the half turn: from 170 to -170 degrees the difference is -340, which the
        // loops below bring to 20.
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
    // Count and velocity must be read before changePointers, which removes the pointer and empties
    // the tracker.
    const int countBefore = pointerCount();
    const QPointF velocity = _velocity.velocity(time);
    stopTrackingPointer(pointer);
    changePointers([&] {
        _points.erase(pointer);
        _panZooms.erase(pointer);
    });
    if (!_won) {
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

// Scale and rotation are read with the old pointers and stored as the base for the new ones, so
// the reported values do not jump.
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
    for (auto& [pointer, panZoom] : _panZooms) {
        panZoom.scaleAtBase = panZoom.scale;
        panZoom.rotationAtBase = panZoom.rotation;
    }
    // Until the win the start point follows the pointers. Otherwise a second finger at (100, 0)
    // joining one at (0, 0) would shift the focal point by 50 and look like a pan.
    if (!_won) {
        _initialFocal = focal;
    }
    _lastFocal = focal;
    _velocity.reset();
}

} // namespace vexo
