/*
 * Turns the host's window events into one focus value that others can observe. The first use of
 * the shared instance subscribes it to the default messenger, and each event is then checked for
 * shape before it reaches the emitter.
 */
#include "vexo/src/window/x_window.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/core/log.h"

namespace vexo {

XWindow& XWindow::instance() {
    static XWindow* const window = [] {
        auto* created = new XWindow();
        // This runs once. With no default messenger at that moment, the instance has no
        // subscription and keeps its initial focused state until listen, handleEvent or setFocused
        // is called.
        if (BinaryMessenger* messenger = defaultMessenger()) {
            created->listen(*messenger);
        }
        return created;
    }();
    return *window;
}

void XWindow::listen(BinaryMessenger& messenger) {
    // The event callback captures this object, so it must stay at its address while subscribed;
    // the class is not copyable.
    _subscription = EventChannel(messenger, kEventChannel)
                        .listen({}, {.onEvent = [this](const Value& event) { handleEvent(event); },
                                     .onError =
                                         [](const PlatformError& error) {
                                             static const Logger logger =
                                                 Log::tag(QStringLiteral("window"));
                                             logger.w(QStringLiteral("event channel error"),
                                                      {{QStringLiteral("code"), error.code},
                                                       {QStringLiteral("message"),
                                                        error.message.value_or(QString())}});
                                         },
                                     .onDone = {}});
}

void XWindow::handleEvent(const Value& event) {
    const ValueMap* map = toMap(event);
    if (!map) {
        return;
    }
    const auto type = stringArg(event, QStringLiteral("type"));
    const Value* focused = map->find(QStringLiteral("focused"));
    if (type != QStringLiteral("focus") || !focused) {
        return;
    }
    // A non-bool yields null here, so a focus event whose "focused" is the string "true" leaves
    // the state unchanged.
    if (const bool* value = focused->get<bool>()) {
        setFocused(*value);
    }
}

} // namespace vexo
