/*
 * Narrows the window-wide drag events of `XDrop` to one widget and reports enter, leave and drop
 * for it. `_listener` holds the registration and `_hovering` the last known state, so only changes
 * are reported.
 */
#include "vexo/src/drop/x_drop_region.h"

namespace vexo {

XDropRegion::XDropRegion(XDrop& drop, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _drop(weak(&drop)), _callbacks(std::move(callbacks)) {
    setDropsEnabled(true);
}

XDropRegion::~XDropRegion() {
    if (XDrop* drop = _drop.get(); drop && _listener) {
        drop->remove(*_listener);
    }
}

void XDropRegion::setDropsEnabled(bool enabled) {
    XDrop* drop = _drop.get();
    if (enabled && !_listener && drop) {
        // The captured `this` stays valid for as long as it is registered, because the destructor
        // removes the listener.
        _listener = drop->add([this](const XDropEvent& event) { onDropEvent(event); });
    } else if (!enabled && _listener) {
        if (drop) {
            drop->remove(*_listener);
        }
        _listener.reset();
        // The flag is cleared before the callbacks, so they already see the new state.
        if (std::exchange(_hovering, false)) {
            hoveringChanged();
            _callbacks.onLeave();
        }
    }
}

void XDropRegion::hideEvent(QHideEvent* event) {
    // Out of sight is out of the drag, without a leave.
    if (std::exchange(_hovering, false)) {
        hoveringChanged();
    }
    QWidget::hideEvent(event);
}

void XDropRegion::onDropEvent(const XDropEvent& event) {
    if (!isVisible()) {
        return;
    }
    switch (event.phase) {
    case XDropEvent::Phase::enter:
    case XDropEvent::Phase::update:
        setOver(contains(event.position));
        break;
    case XDropEvent::Phase::exit:
        setOver(false);
        break;
    case XDropEvent::Phase::drop: {
        // Tested before hoveringChanged(), whose override might move or hide the widget.
        const bool inside = contains(event.position);
        if (std::exchange(_hovering, false)) {
            hoveringChanged();
        }
        if (inside) {
            _callbacks.onDrop(event.items);
        }
        break;
    }
    }
}

void XDropRegion::setOver(bool over) {
    if (over == _hovering) {
        return;
    }
    _hovering = over;
    hoveringChanged();
    if (over) {
        _callbacks.onEnter();
    } else {
        _callbacks.onLeave();
    }
}

bool XDropRegion::contains(const QPointF& windowPosition) const {
    // With the region at (100, 50) in the window, the point (110, 60) is tested as (10, 10).
    return isVisible() && rect().contains(mapFrom(window(), windowPosition).toPoint());
}

} // namespace vexo
