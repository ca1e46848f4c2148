#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace orvane::test {

// A session bus of the test's own: a dbus-daemon started for it and stopped after it. Its
// address is empty when no dbus-daemon is installed.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return !address.isEmpty(); }
    QDBusConnection connect(const QString& name) const;

    QString address;

private:
    QProcess _daemon;
};

// The desktop's notification server, as a test double: records what it is asked and lets the
// test click or dismiss what it shows.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id;
        uint replaces;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // Registers itself under the server's name on `connectionName` of `bus`.
    bool start(const PrivateSessionBus& bus, const QString& connectionName);
    void stop();

    // The user clicks the notification with the server's id `id`.
    void click(uint id);
    void dismiss(uint id);

    std::vector<Shown> shown;
    std::vector<uint> closed;
    // Notifications on screen now, by the server's id.
    std::vector<uint> onScreen() const;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    QStringList GetCapabilities();

private:
    void emitSignal(const QString& name, const QVariantList& arguments);

    QString _connectionName;
    std::vector<uint> _open;
    uint _lastId = 100;
};

} // namespace orvane::test
