#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// The desktop's notification server ("org.freedesktop.Notifications" on the session bus), as
// the notifications plug-in uses it. Every call is asynchronous and bounded: a bus without the
// server answers with a failure instead of waiting for one, and nothing is auto-started.
class NotificationServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kCallTimeoutMs = 5000;

    struct Notice {
        // The server's id of the notification this one replaces; 0 for a new one.
        std::uint32_t replaces = 0;
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // The server's id of the posted notification, or nothing when it failed.
    using Posted = std::function<void(std::optional<std::uint32_t> id, const QString& failure)>;

    explicit NotificationServer(QDBusConnection bus);

    void notify(const Notice& notice, Posted done);
    void close(std::uint32_t id);
    // Whether a server answers on the bus now.
    void probe(std::function<void(bool answers)> done);

    // The user invoked an action of a notification (the default one is a click on it).
    std::function<void(std::uint32_t id, const QString& action)> onActionInvoked;
    // The server took a notification away (expired, dismissed, clicked, withdrawn).
    std::function<void(std::uint32_t id)> onClosed;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection _bus;
};

} // namespace orvane
