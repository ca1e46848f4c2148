/*
 * Passes a later launch's deep link to the running instance over a per-user local socket. The
 * sender writes the URL as UTF-8 and disconnects; there is no length prefix and no reply, so the
 * disconnect itself marks the end of the message. The receiver collects the bytes of each
 * connection and emits a signal once it closes. Call forwardToRunning() before listen(), because
 * listen() takes an address in use for a leftover and removes it.
 */
#include "native/app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace orvane {
namespace {

// A deep link is short; anything longer is not one, and a sender that never finishes is cut off.
constexpr qsizetype kMaxMessageBytes = 16 * 1024;
constexpr int kReadTimeoutMs = 5000;

void warnSingleInstance(const QString& text) {
    qWarning("single instance: %s", qPrintable(text));
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    // Set before listen(), since the access rights are applied when the socket is created.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::socketPath() {
    // Qt makes sure this folder belongs to the user and is closed to everyone else, and gives
    // nothing when it cannot. A bare name would put the socket in the shared temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    return QDir(runtime).filePath(QStringLiteral("tovik-orvane"));
}

bool SingleInstance::forwardToRunning(const QString& url, std::chrono::milliseconds timeout) {
    const QString path = socketPath();
    if (path.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) {
        return false;
    }
    socket.write(url.toUtf8());
    socket.flush();
    socket.disconnectFromServer();
    // The disconnect may already be complete after the flush, and Qt does not allow waiting for it
    // in the unconnected state.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(static_cast<int>(timeout.count()));
    }
    return true;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    if (path.isEmpty()) {
        warnSingleInstance(
            QStringLiteral("no private runtime folder; later launches start their own window"));
        return false;
    }
    if (_server.listen(path)) {
        return true;
    }
    if (_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered on it (forwardToRunning failed first), so it is a leftover.
        QLocalServer::removeServer(path);
        if (_server.listen(path)) {
            return true;
        }
    }
    warnSingleInstance(QStringLiteral("cannot listen on %1: %2").arg(path, _server.errorString()));
    return false;
}

void SingleInstance::accept() {
    // One signal may stand for several queued connections, so the queue is emptied until it gives
    // null.
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        struct Incoming {
            QByteArray bytes;
            bool refused = false;
        };
        // Shared by the three handlers below, each connection with its own buffer and flag.
        auto incoming = std::make_shared<Incoming>();
        // A child of the socket, so it is deleted with it. It is never restarted: a sender that
        // trickles bytes still has five seconds in total, not five per read.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket, incoming] {
            // Set before abort(), which can emit disconnected at once; that handler reads the flag
            // to tell a cut-off message from a finished one.
            incoming->refused = true;
            warnSingleInstance(QStringLiteral("dropped a message that did not arrive in time"));
            socket->abort();
        });
        deadline->start(kReadTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, incoming] {
            incoming->bytes.append(socket->readAll());
            // Checked on the running total: 16384 bytes pass, 16385 are refused.
            if (incoming->bytes.size() > kMaxMessageBytes) {
                incoming->refused = true;
                warnSingleInstance(QStringLiteral("dropped an oversized message"));
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, incoming] {
            socket->deleteLater();
            if (incoming->refused) {
                return;
            }
            // Picks up bytes still buffered when the connection closed.
            incoming->bytes.append(socket->readAll());
            const QString url = QString::fromUtf8(incoming->bytes);
            // A sender without a link writes nothing, so connecting and closing is by itself the
            // request to show the window.
            if (url.isEmpty()) {
                Q_EMIT activationRequested();
            } else {
                Q_EMIT urlReceived(url);
            }
        });
    }
}

} // namespace orvane
