#pragma once

#include "vexo/src/channels/event_channel.h"

#include <functional>
#include <optional>

namespace vexo {

class BinaryMessenger;

// The host's window focus events ("vexo/window/events"): {"type": "focus", "focused": bool},
// sent once when listening starts and then on every change. This is the one place that listens
// to that channel; the window focus tracker takes its focus value from here.
class WindowFocusFeed {
public:
    static const QString& channelName();

    // The focus state an event carries, or nothing for any other event (another type, no bool).
    static std::optional<bool> focusOf(const Value& event);

    // Listens on `messenger` for as long as the subscription lives; `onFocus` runs on the main
    // thread for each focus event, `onError` for errors on the stream (which stays open).
    [[nodiscard]] static EventSubscription
    listen(BinaryMessenger& messenger, std::function<void(bool focused)> onFocus,
           std::function<void(const PlatformError&)> onError = {});
};

} // namespace vexo
