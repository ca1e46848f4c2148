/*
 * Starts a private dbus-daemon and answers the desktop's notification calls on it. Notify records
 * what it is asked and keeps a list of the ids on screen; closing, clicking and dismissing take an
 * id off that list and send the signals a client waits for. The bus has to be running before start
 * registers the object and the service name on it.
 */
#include "tests/native/vexo/fake_notification_server.h"

#include <QDBusMessage>
#include <QStandardPaths>

#include <algorithm>

namespace orvane::test {
namespace {

const QString kFakeServerPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFakeServerName = QStringLiteral("org.freedesktop.Notifications");

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Leaving early keeps the address empty, which running() reports as false.
    if (daemon.isEmpty()) {
        return;
    }
    // --nofork keeps the daemon as the very process _daemon tracks, so the destructor can kill it;
    // --print-address=1 writes the address to standard output, where the code below reads it.
    _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted() || !_daemon.waitForReadyRead()) {
        return;
    }
    address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.kill();
        _daemon.waitForFinished();
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const {
    return QDBusConnection::connectToBus(address, name);
}

bool FakeNotificationServer::start(const PrivateSessionBus& bus, const QString& connectionName) {
    _connectionName = connectionName;
    auto connection = bus.connect(connectionName);
    // The object is registered before the name is claimed, so a client that sees the name finds
    // the slots in place.
    return connection.registerObject(kFakeServerPath, this, QDBusConnection::ExportAllSlots) &&
           connection.registerService(kFakeServerName);
}

void FakeNotificationServer::stop() {
    // The name is empty before start and after stop, so a second stop does nothing.
    if (_connectionName.isEmpty()) {
        return;
    }
    QDBusConnection connection(_connectionName);
    connection.unregisterObject(kFakeServerPath);
    connection.unregisterService(kFakeServerName);
    QDBusConnection::disconnectFromBus(_connectionName);
    _connectionName.clear();
}

std::vector<uint> FakeNotificationServer::onScreen() const {
    return _open;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints, int) {
    // An id is reused only while it is on screen: with 101 open, replacing 101 returns 101, but
    // once it is closed the same request gets a new id such as 102.
    const bool replacing =
        replacesId != 0 && std::find(_open.begin(), _open.end(), replacesId) != _open.end();
    const uint id = replacing ? replacesId : ++_lastId;
    if (!replacing) {
        _open.push_back(id);
    }
    shown.push_back({id, replacesId, appName, summary, body, actions, hints});
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closed.push_back(id);
    dismiss(id);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

QStringList FakeNotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
}

void FakeNotificationServer::click(uint id) {
    // The action goes out before dismiss sends the closing signal, so the client hears of the
    // click while the notification still counts as open.
    emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
    dismiss(id);
}

void FakeNotificationServer::dismiss(uint id) {
    const auto found = std::find(_open.begin(), _open.end(), id);
    // An id that is not open sends no signal, so closing one twice reports it once.
    if (found == _open.end()) {
        return;
    }
    _open.erase(found);
    emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
}

void FakeNotificationServer::emitSignal(const QString& name, const QVariantList& arguments) {
    auto message = QDBusMessage::createSignal(kFakeServerPath, kFakeServerName, name);
    message.setArguments(arguments);
    QDBusConnection(_connectionName).send(message);
}

} // namespace orvane::test
