/*
 * Talks to the desktop's notification service over D-Bus without blocking the caller. notify() and
 * probe() hand their outcome to a callback from the event loop, also when the bus is not
 * connected, while close() expects no answer. Signals subscribed to in the constructor are passed
 * on to the public callbacks. Watchers and timers are tied to this object, so destroying it drops
 * the callbacks that have not run yet.
 */
#include "native/vexo/notification_server.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace orvane {
namespace {

const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage notificationServerCall(const QString& method) {
    auto message = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                  kNotificationInterface, method);
    // A desktop without a server has nothing to start for it.
    message.setAutoStartService(false);
    return message;
}

} // namespace

NotificationServer::NotificationServer(QDBusConnection bus) : _bus(std::move(bus)) {
    if (!_bus.isConnected()) {
        return;
    }
    // These string-based connections are matched at run time: the slot names and argument types
    // must agree with the signals, and a mismatch does not fail the build.
    _bus.connect(kNotificationService, kNotificationPath, kNotificationInterface,
                 QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    _bus.connect(kNotificationService, kNotificationPath, kNotificationInterface,
                 QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

void NotificationServer::notify(const Notice& notice, Posted done) {
    if (!_bus.isConnected()) {
        // Answered later, as a bus would: the caller never sees its callback run inside the call.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(std::nullopt, QStringLiteral("no session bus"));
        });
        return;
    }
    QDBusMessage message = notificationServerCall(QStringLiteral("Notify"));
    // The order and types form the D-Bus signature of Notify, hence the cast to uint. The empty
    // string is the icon, and -1 leaves the expiry time to the server.
    message << notice.appName << static_cast<uint>(notice.replaces) << QString() << notice.summary
            << notice.body << notice.actions << notice.hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* call) {
                // Deleted later because the watcher is still emitting its signal here.
                call->deleteLater();
                // The typed reply also turns into an error when the server answers with something
                // other than one uint.
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    done(std::nullopt, reply.error().name());
                } else {
                    done(reply.value(), QString());
                }
            });
}

void NotificationServer::close(std::uint32_t id) {
    if (!_bus.isConnected()) {
        return;
    }
    QDBusMessage message = notificationServerCall(QStringLiteral("CloseNotification"));
    message << static_cast<uint>(id);
    // Sent without waiting for a reply, so a failure to close goes unreported.
    _bus.send(message);
}

void NotificationServer::probe(std::function<void(bool answers)> done) {
    if (!_bus.isConnected()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    const QDBusMessage message = notificationServerCall(QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // Only the fact of an answer counts, not its contents; an error or a timeout after
                // kCallTimeoutMs gives false.
                done(!call->isError());
            });
}

void NotificationServer::actionInvoked(uint id, const QString& action) {
    if (onActionInvoked) {
        onActionInvoked(id, action);
    }
}

// The reason is dropped, so expiry, dismissal and withdrawal look alike to the listener.
void NotificationServer::notificationClosed(uint id, uint) {
    if (onClosed) {
        onClosed(id);
    }
}

} // namespace orvane
