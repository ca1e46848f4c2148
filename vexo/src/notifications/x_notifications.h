#pragma once

#include "vexo/src/channels/event_channel.h"
#include "vexo/src/core/emitter.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class BinaryMessenger;

// One system notification to post.
struct XNotification {
    // Posting the same id again replaces the earlier notification of that id.
    QString id;
    QString title;
    QString body;
    // Groups the notifications of one conversation; they can be withdrawn together.
    std::optional<QString> threadId;
    // Comes back unchanged in the tap event.
    std::optional<QMap<QString, QString>> data;
    // Shown without a sound.
    bool silent = false;

    friend bool operator==(const XNotification&, const XNotification&) = default;
};

// The system's notifications through the host ("vexo/notifications" and its event channel
// "vexo/notifications/events"): posts and withdraws notifications, and reports whether the
// user allows them and which one the user tapped. Posting and withdrawing log a platform error
// as a warning and stay silent without the host's plug-in.
class XNotifications {
public:
    using TapData = QMap<QString, QString>;
    using TapListener = std::function<void(const TapData& data)>;

    // The process-wide facade: it calls through the default messenger of the moment and listens
    // on the one there is at its first use; never disposed.
    static XNotifications& instance();

    // Calls through `messenger` and listens on it at once, for its whole life.
    explicit XNotifications(BinaryMessenger& messenger);
    XNotifications(const XNotifications&) = delete;
    XNotifications& operator=(const XNotifications&) = delete;

    QCoro::Task<void> show(XNotification notification);
    // Withdraws the notification posted under `id`, when it is still there.
    QCoro::Task<void> cancel(QString id);
    // Withdraws every notification of one conversation.
    QCoro::Task<void> cancelByThread(QString threadId);

    // Whether the user allows notifications; unset until the host reports it.
    ValueEmitter<std::optional<bool>>& authorized() { return _authorized; }
    // Each tapped notification's data, delivered on a later turn of the event loop.
    [[nodiscard]] Unsubscribe onTap(TapListener listener);

    void handleEvent(const Value& event);

    static inline const QString kChannel = QStringLiteral("vexo/notifications");
    static inline const QString kEventChannel = QStringLiteral("vexo/notifications/events");

private:
    XNotifications() = default;
    void listen(BinaryMessenger& messenger);
    QCoro::Task<void> call(QString method, Value arguments, QString failure);
    void deliverTap(const TapData& data);

    // Null: the default messenger at each call.
    BinaryMessenger* _messenger = nullptr;
    ValueEmitter<std::optional<bool>> _authorized;
    std::vector<std::pair<std::uint64_t, TapListener>> _tapListeners;
    std::uint64_t _nextTapListener = 0;
    EventSubscription _subscription;
    // Taps are delivered through the event loop on this context; it goes with the facade.
    QObject _context;
};

} // namespace vexo
