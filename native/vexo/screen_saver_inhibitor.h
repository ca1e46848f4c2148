#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// Keeps the display from sleeping through the desktop's screen saver service
// ("org.freedesktop.ScreenSaver" on the session bus) or, where a desktop offers only the
// desktop portal, through its idle inhibition ("org.freedesktop.portal.Inhibit"). Every call is
// asynchronous; a missing bus or service fails the request instead of waiting for it.
class ScreenSaverInhibitor {
public:
    // What lifts an inhibition: the screen saver's cookie, or the portal's request object.
    struct Inhibition {
        std::uint32_t cookie = 0;
        QString portalRequest;

        bool operator==(const Inhibition&) const = default;
    };
    // The inhibition held, or a failure text.
    using Done = std::function<void(std::optional<Inhibition> inhibition, QString failure)>;

    static constexpr int kCallTimeoutMs = 5000;

    explicit ScreenSaverInhibitor(QDBusConnection bus, QString applicationName);

    // Asks the screen saver, then the portal, to inhibit; `done` runs on the main thread, unless
    // the inhibitor is destroyed first.
    void inhibit(Done done);
    // Lifts an inhibition without waiting for the answer.
    void release(const Inhibition& inhibition);

private:
    void inhibitThroughPortal(QString screenSaverFailure, Done done);

    QDBusConnection _bus;
    QString _applicationName;
    // Owns the pending calls: they end with the inhibitor.
    QObject _calls;
};

} // namespace orvane
