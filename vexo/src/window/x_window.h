#pragma once

#include "vexo/src/channels/event_channel.h"
#include "vexo/src/core/emitter.h"

namespace vexo {

class BinaryMessenger;

// Whether the application's window has the focus (the user is looking at the app). It starts
// focused and follows the host's window events on "vexo/window/events": a map whose "type" is
// "focus" and whose "focused" is a bool. Anything else on the channel is ignored, and an error
// on it is logged; the subscription stays open.
//
// Whatever else learns of window focus (the host's window, the application's state) feeds it
// through `handleEvent` or `setFocused`.
class XWindow {
public:
    // The process-wide facade, listening on the default messenger from its first use; never
    // disposed.
    static XWindow& instance();

    XWindow() = default;
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    ValueEmitter<bool>& focused() { return _focused; }

    // Listens on `messenger` (replacing an earlier subscription).
    void listen(BinaryMessenger& messenger);
    void handleEvent(const Value& event);
    void setFocused(bool focused) { _focused.setValue(focused); }

    static inline const QString kEventChannel = QStringLiteral("vexo/window/events");

private:
    ValueEmitter<bool> _focused{true};
    EventSubscription _subscription;
};

} // namespace vexo
