/*
 * Turns the raw events of one channel into plain focus booleans: listen() wraps the caller's
 * callback in a listener that passes each event through focusOf() and drops those that yield
 * nothing, while stream errors go to the caller's handler as they are.
 */
#include "vexo/src/focus/window_focus_feed.h"

namespace vexo {

const QString& WindowFocusFeed::channelName() {
    static const QString name = QStringLiteral("vexo/window/events");
    return name;
}

std::optional<bool> WindowFocusFeed::focusOf(const Value& event) {
    const ValueMap* map = toMap(event);
    if (!map || stringArg(event, QStringLiteral("type")) != QStringLiteral("focus")) {
        return std::nullopt;
    }
    const Value* focused = map->find(QStringLiteral("focused"));
    const bool* flag = focused ? focused->get<bool>() : nullptr;
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

EventSubscription WindowFocusFeed::listen(BinaryMessenger& messenger,
                                          std::function<void(bool focused)> onFocus,
                                          std::function<void(const PlatformError&)> onError) {
    EventListener listener;
    listener.onEvent = [onFocus = std::move(onFocus)](const Value& event) {
        // Tests that a value is present, not that it is true: an event with "focused": false still
        // calls onFocus(false).
        if (const auto focused = focusOf(event)) {
            onFocus(*focused);
        }
    };
    listener.onError = std::move(onError);
    return EventChannel(messenger, channelName()).listen(Value(), std::move(listener));
}

} // namespace vexo
