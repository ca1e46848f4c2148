#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// Keeps the display from sleeping through the desktop's screen saver service
// ("org.freedesktop.ScreenSaver" on the session bus). Every call is asynchronous; a missing bus
// or service fails the request instead of waiting for it.
class ScreenSaverInhibitor {
public:
    // The cookie of an inhibition, or a failure text.
    using Done = std::function<void(std::optional<std::uint32_t> cookie, QString failure)>;

    static constexpr int kCallTimeoutMs = 5000;

    explicit ScreenSaverInhibitor(QDBusConnection bus, QString applicationName);

    // Asks the service to inhibit; `done` runs on the main thread, unless the inhibitor is
    // destroyed first.
    void inhibit(Done done);
    // Lifts an inhibition without waiting for the answer.
    void release(std::uint32_t cookie);

private:
    QDBusConnection _bus;
    QString _applicationName;
    // Owns the pending calls: they end with the inhibitor.
    QObject _calls;
};

} // namespace orvane
