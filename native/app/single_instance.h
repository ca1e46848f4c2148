#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

namespace orvane {

// One running Orvane per user. A later launch hands its deep link (or, without one, a request to
// show the window) to the running instance over a local socket and ends. The socket lives in the
// user's private runtime folder, never under a shared, guessable name.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);

    // Empty when the user has no private runtime folder; there is no single instance then.
    static QString socketPath();

    // Tries to hand `url` (empty: just show the window) to a running instance; true when one
    // took it. Blocks for at most `timeout`; used before the event loop runs.
    static bool forwardToRunning(const QString& url,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Becomes the running instance. A socket file left by a crashed instance is replaced.
    bool listen();

Q_SIGNALS:
    void urlReceived(const QString& url);
    void activationRequested();

private:
    void accept();

    QLocalServer _server;
};

} // namespace orvane
