#include "native/vexo/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace orvane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    // A desktop without the service has nothing to start for it.
    message.setAutoStartService(false);
    return message;
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QString applicationName)
    : _bus(std::move(bus)), _applicationName(std::move(applicationName)) {}

void ScreenSaverInhibitor::inhibit(Done done) {
    if (!_bus.isConnected()) {
        // Answered later, as a bus would: the caller never sees its callback run inside the call.
        QTimer::singleShot(0, &_calls, [done = std::move(done)] {
            done(std::nullopt, QStringLiteral("no session bus"));
        });
        return;
    }
    QDBusMessage message = screenSaverCall(QStringLiteral("Inhibit"));
    message << _applicationName << QStringLiteral("vexo keepAwake");
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message, kCallTimeoutMs), &_calls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &_calls,
                     [done = std::move(done)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<uint> reply = *call;
                         if (reply.isError()) {
                             done(std::nullopt, reply.error().name());
                         } else {
                             done(reply.value(), QString());
                         }
                     });
}

void ScreenSaverInhibitor::release(std::uint32_t cookie) {
    if (!_bus.isConnected()) {
        return;
    }
    QDBusMessage message = screenSaverCall(QStringLiteral("UnInhibit"));
    message << static_cast<uint>(cookie);
    _bus.send(message);
}

} // namespace orvane
