/*
 * Posts and withdraws system notifications over a method channel and turns the events that come
 * back into state and callbacks. The three public requests build their arguments and meet in
 * call(), which picks the messenger and leaves failures to a logging policy. In the other
 * direction, the event subscription feeds handleEvent(): authorization reports set a value
 * emitter, while taps are queued on the event loop and reach the listeners through deliverTap().
 */
#include "vexo/src/notifications/x_notifications.h"

#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/failure_policies.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/core/log.h"

#include <QMetaObject>

#include <algorithm>

namespace vexo {
namespace {

const QString kNotificationsLogTag = QStringLiteral("notifications");

// The data and threadId keys are present even when the notification has neither; they then carry a
// default Value, which keeps an absent map distinct from an empty one.
Value notificationArguments(const XNotification& notification) {
    Value data;
    if (notification.data) {
        ValueMap map;
        for (auto it = notification.data->cbegin(); it != notification.data->cend(); ++it) {
            map.insert(it.key(), Value(it.value()));
        }
        data = Value(std::move(map));
    }
    ValueMap arguments{{QStringLiteral("id"), Value(notification.id)},
                       {QStringLiteral("title"), Value(notification.title)},
                       {QStringLiteral("body"), Value(notification.body)},
                       {QStringLiteral("threadId"),
                        notification.threadId ? Value(*notification.threadId) : Value()},
                       {QStringLiteral("data"), std::move(data)}};
    // The key is sent only when it is true, so the host has to read its absence as a notification
    // with sound.
    if (notification.silent) {
        arguments.insert(QStringLiteral("silent"), Value(true));
    }
    return arguments;
}

// A value's text as a tap's data carries it: texts as they are, numbers in decimal, null empty.
QString tapText(const Value& value) {
    if (const auto* text = value.get<QString>()) {
        return *text;
    }
    if (const auto* number = value.get<std::int64_t>()) {
        return QString::number(*number);
    }
    if (const auto* real = value.get<double>()) {
        return QString::number(*real);
    }
    if (const auto* flag = value.get<bool>()) {
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.isNull()) {
        return {};
    }
    return describe(value);
}

} // namespace

XNotifications& XNotifications::instance() {
    // A pointer that is never deleted, so no destructor runs at process exit. The lambda runs
    // once: without a default messenger at that moment no events are subscribed to, whereas call()
    // looks for the messenger again each time.
    static XNotifications* const notifications = [] {
        auto* created = new XNotifications();
        if (BinaryMessenger* messenger = defaultMessenger()) {
            created->listen(*messenger);
        }
        return created;
    }();
    return *notifications;
}

XNotifications::XNotifications(BinaryMessenger& messenger) : _messenger(&messenger) {
    listen(messenger);
}

void XNotifications::listen(BinaryMessenger& messenger) {
    // The handler captures this, which keeps its meaning because the facade can be neither copied
    // nor moved.
    _subscription = EventChannel(messenger, kEventChannel)
                        .listen({}, {.onEvent = [this](const Value& event) { handleEvent(event); },
                                     .onError =
                                         [](const PlatformError& error) {
                                             static const Logger logger =
                                                 Log::tag(kNotificationsLogTag);
                                             logger.w(QStringLiteral("event channel error"),
                                                      {{QStringLiteral("code"), error.code},
                                                       {QStringLiteral("message"),
                                                        error.message.value_or(QString())}});
                                         },
                                     .onDone = {}});
}

QCoro::Task<void> XNotifications::show(XNotification notification) {
    return call(QStringLiteral("show"), notificationArguments(notification),
                QStringLiteral("show failed"));
}

QCoro::Task<void> XNotifications::cancel(QString id) {
    return call(QStringLiteral("cancel"), ValueMap{{QStringLiteral("id"), Value(id)}},
                QStringLiteral("cancel failed"));
}

QCoro::Task<void> XNotifications::cancelByThread(QString threadId) {
    return call(QStringLiteral("cancelByThread"),
                ValueMap{{QStringLiteral("threadId"), Value(threadId)}},
                QStringLiteral("cancelByThread failed"));
}

// The parameters are taken by value because they then live in the coroutine frame and outlast the
// caller's temporaries while the call is suspended.
QCoro::Task<void> XNotifications::call(QString method, Value arguments, QString failure) {
    BinaryMessenger* messenger = _messenger ? _messenger : defaultMessenger();
    if (!messenger) {
        co_return; // no host: as with a host that lacks the plug-in
    }
    const MethodChannel channel(*messenger, kChannel);
    co_await logAndContinue(channel.invoke(std::move(method), std::move(arguments)),
                            kNotificationsLogTag, std::move(failure), MissingPluginLog::Silent);
}

Unsubscribe XNotifications::onTap(TapListener listener) {
    // Ids count up and are not reused, so running an unsubscribe twice removes nothing the second
    // time and cannot hit a later listener. The returned function captures this and must not run
    // after the facade is gone.
    const std::uint64_t id = _nextTapListener++;
    _tapListeners.emplace_back(id, std::move(listener));
    return [this, id] {
        std::erase_if(_tapListeners, [id](const auto& entry) { return entry.first == id; });
    };
}

void XNotifications::handleEvent(const Value& event) {
    if (!toMap(event)) {
        return;
    }
    const auto type = stringArg(event, QStringLiteral("type"));
    if (type == QStringLiteral("authorization")) {
        // A report without a usable flag leaves the last known answer in place instead of
        // resetting it.
        if (const auto granted = boolArg(event, QStringLiteral("granted"))) {
            _authorized.setValue(*granted);
        }
        return;
    }
    if (type != QStringLiteral("tap")) {
        return;
    }
    TapData data;
    const Value* raw = toMap(event)->find(QStringLiteral("data"));
    // A tap without a data map is still delivered, with empty data. Keys and values both become
    // text, so an integer 7 arrives as "7".
    if (const ValueMap* map = raw ? toMap(*raw) : nullptr) {
        for (const auto& [key, value] : *map) {
            data.insert(tapText(key), tapText(value));
        }
    }
    // The lambda owns a copy of the data, since the event is gone by the time it runs. Using
    // _context as the receiver makes Qt drop taps still queued when the facade is destroyed.
    QMetaObject::invokeMethod(
        &_context, [this, data] { deliverTap(data); }, Qt::QueuedConnection);
}

void XNotifications::deliverTap(const TapData& data) {
    // A copy: a listener may subscribe or unsubscribe while it runs.
    const auto listeners = _tapListeners;
    for (const auto& [id, listener] : listeners) {
        // Looked up in the live list before each call, so a listener removed by an earlier one is
        // skipped for this very tap. One added meanwhile is not in the copy and first hears the
        // next tap.
        const bool stillThere =
            std::any_of(_tapListeners.begin(), _tapListeners.end(),
                        [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere) {
            listener(data);
        }
    }
}

} // namespace vexo
