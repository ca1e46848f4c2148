/*
 * Asks the session bus to keep the display awake, trying the screen saver service first and the
 * desktop portal when that call fails. Both requests go through one asynchronous helper whose
 * watchers belong to a member object, so destroying the inhibitor drops the pending callbacks. The
 * caller keeps the Inhibition it is given and passes it back to release, which tells from its
 * contents which of the two services to address.
 */
#include "native/vexo/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace orvane {
namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInhibitReason = QStringLiteral("vexo keepAwake");
// The portal's flag for "the session going idle", which is what blanks the display.
constexpr uint kPortalInhibitIdle = 8;

QDBusMessage busCall(const QString& service, const QString& path, const QString& interface,
                     const QString& method) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    // A desktop without the service has nothing to start for it.
    message.setAutoStartService(false);
    return message;
}

QDBusMessage screenSaverCall(const QString& method) {
    // The service's name is also the name of its interface, so it is passed twice.
    return busCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, method);
}

// Runs `finished` with the reply of `message`, unless `owner` goes first.
template <typename Reply, typename Finished>
void callAsync(QDBusConnection& bus, const QDBusMessage& message, QObject* owner,
               Finished finished) {
    // As a child of the owner, the watcher is deleted with it and its signal no longer arrives.
    // That is what lets the callbacks capture the inhibitor's own pointer.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(message, ScreenSaverInhibitor::kCallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [finished = std::move(finished)](QDBusPendingCallWatcher* call) mutable {
                         // The watcher is still emitting its signal here, so its deletion has to
                         // wait for the event loop.
                         call->deleteLater();
                         finished(Reply(*call));
                     });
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
    message << _applicationName << kInhibitReason;
    callAsync<QDBusPendingReply<uint>>(
        _bus, message, &_calls,
        [this, done = std::move(done)](const QDBusPendingReply<uint>& reply) mutable {
            if (reply.isError()) {
                // Any error leads to the portal, be it a missing service, a timeout or a reply of
                // the wrong type. The error's name travels along so that a second failure can
                // report both.
                inhibitThroughPortal(reply.error().name(), std::move(done));
            } else {
                done(Inhibition{.cookie = reply.value(), .portalRequest = {}}, QString());
            }
        });
}

void ScreenSaverInhibitor::inhibitThroughPortal(QString screenSaverFailure, Done done) {
    QDBusMessage message =
        busCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
                QStringLiteral("Inhibit"));
    message << QString() << kPortalInhibitIdle
            << QVariantMap{{QStringLiteral("reason"), kInhibitReason}};
    callAsync<QDBusPendingReply<QDBusObjectPath>>(
        _bus, message, &_calls,
        [screenSaverFailure = std::move(screenSaverFailure),
         done = std::move(done)](const QDBusPendingReply<QDBusObjectPath>& reply) {
            if (reply.isError()) {
                // Had the calls failed with errors named A and B, the text would read "A; portal:
                // B".
                done(
                    std::nullopt,
                    QStringLiteral("%1; portal: %2").arg(screenSaverFailure, reply.error().name()));
            } else {
                // The request's object path marks this as a portal inhibition; the cookie is a
                // mere filler.
                done(Inhibition{.cookie = 0, .portalRequest = reply.value().path()}, QString());
            }
        });
}

void ScreenSaverInhibitor::release(const Inhibition& inhibition) {
    if (!_bus.isConnected()) {
        return;
    }
    // The path decides, not the cookie: a cookie of 0 with an empty path still goes to the screen
    // saver.
    if (!inhibition.portalRequest.isEmpty()) {
        // The portal holds the inhibition for as long as its request object lives.
        _bus.send(busCall(kPortalService, inhibition.portalRequest,
                          QStringLiteral("org.freedesktop.portal.Request"),
                          QStringLiteral("Close")));
        return;
    }
    QDBusMessage message = screenSaverCall(QStringLiteral("UnInhibit"));
    message << static_cast<uint>(inhibition.cookie);
    _bus.send(message);
}

} // namespace orvane
