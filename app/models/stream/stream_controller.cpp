/*
 * Wires the stream to its scroll controller and tears that wiring down, and turns changes of
 * padding or built content into layout requests. The constructor routes drags, holds and
 * attachments to the stream's own handlers and to optional outside hooks. Layout requests go
 * through the attached view, so without one they do nothing. Teardown ends a running flight before
 * it drops the subscriptions.
 */
#include "app/models/stream/stream_controller.h"

#include "app/models/x_scroll.h"

namespace tovik {

StreamController::StreamController() : _scrollEmitter(std::make_unique<vexo::PublicEmitter>()) {
    XScrollCallbacks callbacks;
    callbacks.emitter = _scrollEmitter.get();
    callbacks.onHold = [this] { held(); };
    callbacks.onRelease = [this] { return released(); };
    callbacks.onDragStart = [this] {
        if (_dragHooks.onDragStart) {
            _dragHooks.onDragStart();
        }
    };
    callbacks.onUserOffset = [this](double delta, XScrollPosition& position) {
        // With no hook set this answers false, which leaves the movement to the stream.
        return _dragHooks.onUserOffset && _dragHooks.onUserOffset(delta, position);
    };
    callbacks.onDragEnd = [this](double velocity) {
        return _dragHooks.onDragEnd && _dragHooks.onDragEnd(velocity);
    };
    XScroll::Hooks hooks;
    hooks.onAttach = [this](vexo::ScrollPosition& position) {
        _scrollingSubscription =
            vexo::subscribe(position.isScrolling(), [this] { scrollingChanged(); });
    };
    hooks.onDetach = [this](vexo::ScrollPosition&) {
        // The exchange empties the member before the call, so a later dispose finds nothing left
        // to unsubscribe.
        if (auto unsubscribe = std::exchange(_scrollingSubscription, {})) {
            unsubscribe();
        }
        _flight = nullptr;
    };
    _scroll = std::make_unique<XScroll>(std::move(callbacks), std::move(hooks));
    addDispose(vexo::subscribe(*_scrollEmitter, [this] { handleScrolled(); }));
}

StreamController::~StreamController() {
    dropWeak();
    dispose();
}

void StreamController::dispose() {
    // The destructor calls this too, so an explicit dispose before destruction must not repeat the
    // steps.
    if (_disposed) {
        return;
    }
    _disposed = true;
    if (XScrollPosition* pos = position(); pos && _flight) {
        pos->goIdle(); // ends the flight while this controller still hears of it
    }
    _stampFade.stop();
    if (auto unsubscribe = std::exchange(_scrollingSubscription, {})) {
        unsubscribe();
    }
    vexo::Emitter::dispose();
}

void StreamController::setPadding(StreamPadding padding) {
    if (padding == _padding) {
        return;
    }
    _padding = padding;
    markNeedsLayout();
}

void StreamController::attachView(ViewLink link) {
    _view = std::move(link);
}

void StreamController::detachView() {
    _view = {};
    forgetBuilt();
}

void StreamController::forgetBuilt() {
    _built.clear();
    _laidOutWidth.reset();
    _host = nullptr;
}

void StreamController::markNeedsLayout() {
    if (_view.requestLayout) {
        _view.requestLayout();
    }
}

void StreamController::rebuildBuilt() {
    // Set before the request, so a layout that runs at once already finds the flag.
    _rebuildBuilt = true;
    markNeedsLayout();
}
} // namespace tovik
