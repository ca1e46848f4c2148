// The scroll position: the anchor following the user, flights, and the fly-in to the newest
// end.

#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

namespace tovik {

// Null unless exactly one position is attached, so callers have to handle its absence.
XScrollPosition* StreamController::position() const {
    return _scroll->positions().size() == 1 ? &_scroll->xPosition() : nullptr;
}

bool StreamController::atEnd() const {
    return isAtMax(*_scroll);
}

// A flight counts as scrolling activity too, so it is ruled out here.
bool StreamController::userScrolls() const {
    const XScrollPosition* pos = position();
    return pos && pos->activity().isScrolling() && !_flight;
}

void StreamController::setAnchor(StreamAnchor anchor) {
    if (anchor == _anchor) {
        return;
    }
    _anchor = anchor;
    // Leaving the end calls off a waiting fly-in.
    if (anchor == StreamAnchor::free) {
        _flyInPending = false;
    }
    markNeedsLayout();
    notifyListeners();
}

void StreamController::handleScrolled() {
    XScrollPosition* pos = position();
    const auto direction = pos ? pos->userScrollDirection().value() : vexo::ScrollDirection::idle;
    // Jumps and flights that leave the direction idle do not move the anchor or load more; they
    // just cause a layout.
    if (direction != vexo::ScrollDirection::idle) {
        // Asks for older sections while scrolling towards them, near the oldest end of what is
        // loaded.
        if (direction == vexo::ScrollDirection::forward &&
            pos->pixels() - pos->minScrollExtent() < kLoadMoreDistance && _loadMore) {
            _loadMore();
        }
        _stampFade.userScrolled();
        const bool end = atEnd();
        if (end && _anchor != StreamAnchor::bottom) {
            setAnchor(StreamAnchor::bottom);
        } else if (!end && _anchor == StreamAnchor::bottom) {
            setAnchor(StreamAnchor::free);
        }
    }
    markNeedsLayout();
}

// Gives a waiting fly-in another try when scrolling starts or stops; `setOut` declines while the
// user still scrolls.
void StreamController::scrollingChanged() {
    if (_flyInPending) {
        vexo::frameTicker().afterNextFrame([self = vexo::weak(this)] {
            if (self) {
                self->setOut();
            }
        });
    }
}

// When it declines, `_flyInPending` stays set, so `scrollingChanged` or `released` can try again.
void StreamController::setOut() {
    const XScrollPosition* pos = position();
    if (_flyInPending && !_disposed && pos && !userScrolls() && !pos->held()) {
        flyIn();
    }
}

void StreamController::flyIn() {
    _flyInPending = false;
    const XScrollPosition* pos = position();
    if (!pos) {
        return;
    }
    flyToEnd(*pos);
    // Read after `flyToEnd`, since `fly` assigns the serial there. `held` compares the two to tell
    // a fly-in from other flights.
    _flyInFlightSerial = _currentFlightSerial;
}

void StreamController::flyToEnd(const XScrollPosition& from) {
    fly(
        StreamFlightTarget{},
        [self = vexo::weak(this)]() -> std::optional<double> {
            const XScrollPosition* p = self ? self->position() : nullptr;
            return p ? std::optional<double>(p->maxScrollExtent()) : std::nullopt;
        },
        motion().scroll, from.maxScrollExtent());
}

// A finger stopping a fly-in only postpones it, and `released` resumes it. Another flight stopped
// short of the end leaves the anchor free.
void StreamController::held() {
    if (!_flight) {
        return;
    }
    if (_anchor == StreamAnchor::bottom && _currentFlightSerial == _flyInFlightSerial) {
        _flyInPending = true;
    } else if (!atEnd()) {
        setAnchor(StreamAnchor::free);
    }
}

// Answers true when a waiting fly-in was taken up.
bool StreamController::released() {
    if (_flyInPending) {
        flyIn();
        return true;
    }
    return false;
}

void StreamController::scrollToMax() {
    setAnchor(StreamAnchor::bottom);
    const XScrollPosition* pos = position();
    if (pos && pos->pixels() < pos->maxScrollExtent()) {
        flyToEnd(*pos);
    }
}

// Starts a flight, or jumps if the token has no duration or no position is attached. A flight to
// the same target is joined rather than restarted.
vexo::Promise<void> StreamController::fly(StreamFlightTarget target, StreamFlight::Landing to,
                                          const MotionToken& token, double pixels,
                                          std::function<std::vector<StreamSlot>()> shows) {
    if (_flight && _flight->target() == target) {
        return _flight->done();
    }
    XScrollPosition* pos = position();
    const auto duration = token.duration();
    if (pos && duration.count() > 0) {
        const std::uint64_t serial = ++_flightSerial;
        auto flight = std::make_unique<StreamFlight>(
            *pos, [token](double t) { return token.curve(t); }, duration, target, std::move(to),
            pixels, kFarScreens * _box.height(),
            [this](StreamFlight& ended) {
                // An older flight may end after a newer one has taken its place; the check keeps
                // it from clearing the newer pointer.
                if (_flight == &ended) {
                    _flight = nullptr;
                }
            });
        StreamFlight* raw = flight.get();
        // `_flight` merely observes, as the position takes ownership below. It is set first, so
        // that an older flight ended by the handover finds the new one here.
        _flight = raw;
        _currentFlightSerial = serial;
        // Fetched before the handover, after which the position decides how long the flight lives.
        const vexo::Promise<void> done = raw->done();
        pos->beginOwnActivity(std::move(flight));
        return done;
    }
    // Reduced motion: jump, and let the next layout show and settle at the target exactly.
    _pendingJump = PendingJump{std::move(shows), std::move(to)};
    if (pos) {
        pos->jumpTo(pixels);
    }
    markNeedsLayout();
    vexo::Promise<void> done;
    // Already complete on return, so a waiter goes on without waiting for the next layout.
    done.complete();
    return done;
}
} // namespace tovik
