/*
 * Wraps a Qt socket as a link that reports incoming bytes, then at most one end, to its listener.
 * Socket signals feed onReadyRead and onEnded; an end that comes before anybody listens is kept in
 * _end, and listen arranges for the backlog to be delivered on a later turn of the event loop. A
 * handler may stop, close or destroy the link while it runs, so the delivery code rechecks before
 * it touches members again. Closing hands the socket to a separate coroutine that waits for the
 * disconnect and aborts if it takes too long.
 */
#include "app/net/qt_socket_link.h"

#include <QTimer>

#include <chrono>
#include <coroutine>

namespace tovik {

namespace {

using namespace std::chrono_literals;

// How long a closing socket may take to say goodbye before it is cut off.
constexpr auto kCloseGrace = 3s;

// Suspends until `socket` has disconnected or `grace` has passed. It listens directly, not through
// queued signals: a closing abandoned midway (its owner went) leaves nothing behind in the event
// queue that could resume it after its frame is gone.
class SocketDisconnected {
public:
    SocketDisconnected(QAbstractSocket& socket, std::chrono::milliseconds grace)
        : _socket(&socket), _grace(grace) {}
    // Moving is fine only before suspension: await_suspend captures `this` in both slots, and a
    // later move would leave them pointing at the old object.
    SocketDisconnected(SocketDisconnected&&) = default;
    SocketDisconnected& operator=(SocketDisconnected&&) = delete;
    ~SocketDisconnected() {
        QObject::disconnect(_disconnected);
        if (_timer) {
            _timer->stop();
        }
    }

    bool await_ready() const { return _socket->state() == QAbstractSocket::UnconnectedState; }

    void await_suspend(std::coroutine_handle<> waiter) {
        _timer.reset(new QTimer);
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &QTimer::timeout, [this, waiter] { finish(waiter); });
        _disconnected = QObject::connect(_socket, &QAbstractSocket::disconnected,
                                         [this, waiter] { finish(waiter); });
        _timer->start(_grace);
    }

    void await_resume() const {}

private:
    // Silences both sources first, so the waiter is resumed only once. The resume comes last
    // because it may run the coroutine to its end and destroy this awaiter.
    void finish(std::coroutine_handle<> waiter) {
        QObject::disconnect(_disconnected);
        _timer->stop();
        waiter.resume();
    }

    QAbstractSocket* _socket;
    std::chrono::milliseconds _grace;
    // Deleted later: the awaiter may end inside the timer's own timeout.
    std::unique_ptr<QTimer, DeleteLater> _timer;
    QMetaObject::Connection _disconnected;
};

QCoro::Task<void> closeSocket(SocketPtr<QAbstractSocket> socket) {
    socket->disconnectFromHost();
    co_await SocketDisconnected(*socket, kCloseGrace);
    // Not yet unconnected means the grace period ran out; abort then drops the connection at once,
    // along with any unsent bytes.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->abort();
    }
}

} // namespace

QtSocketLink::QtSocketLink(SocketPtr<QAbstractSocket> socket) : _socket(std::move(socket)) {
    QObject::connect(_socket.get(), &QAbstractSocket::readyRead, &_context,
                     [this] { onReadyRead(); });
    QObject::connect(_socket.get(), &QAbstractSocket::errorOccurred, &_context,
                     [this](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             onEnded(nullptr);
                         } else {
                             onEnded(std::make_exception_ptr(LinkError(_socket->errorString())));
                         }
                     });
    QObject::connect(_socket.get(), &QAbstractSocket::disconnected, &_context,
                     [this] { onEnded(nullptr); });
}

QtSocketLink::~QtSocketLink() {
    if (_socket) {
        // Must come before abort, which emits disconnected synchronously and would otherwise call
        // onEnded during destruction.
        QObject::disconnect(_socket.get(), nullptr, &_context, nullptr);
        _socket->abort();
    }
}

void QtSocketLink::listen(LinkHandlers handlers) {
    _handlers = std::move(handlers);
    _listening = true;
    // Queued so that no handler runs inside listen itself. With _context as the receiver, Qt
    // discards the call if the link is destroyed first.
    QMetaObject::invokeMethod(
        &_context, [this] { deliverBacklog(); }, Qt::QueuedConnection);
}

void QtSocketLink::stopListening() {
    _listening = false;
    _handlers = {};
}

void QtSocketLink::add(const QByteArray& bytes) {
    if (!_socket || _end || _socket->state() != QAbstractSocket::ConnectedState) {
        throw LinkError(QStringLiteral("the link is closed"));
    }
    if (_socket->write(bytes) != bytes.size()) {
        throw LinkError(_socket->errorString());
    }
}

QCoro::Task<void> QtSocketLink::close() {
    stopListening();
    if (!_end) {
        _end = End{};
    }
    if (!_socket) {
        co_return;
    }
    QObject::disconnect(_socket.get(), nullptr, &_context, nullptr);
    // The closing outlives this link if it must: it owns the socket from here on.
    auto closing = closeSocket(std::move(_socket));
    co_await std::move(closing);
}

void QtSocketLink::onReadyRead() {
    if (_listening) {
        deliverData();
    }
}

// The first end wins. After a failure Qt emits errorOccurred and then disconnected, and the second
// call must not replace the error with a plain close.
void QtSocketLink::onEnded(std::exception_ptr error) {
    if (_end) {
        return;
    }
    _end = End{std::move(error)};
    if (_listening) {
        deliverEnd();
    }
}

void QtSocketLink::deliverBacklog() {
    if (!_listening || !deliverData()) {
        return;
    }
    if (_listening && _end) {
        deliverEnd();
    }
}

// True means the link still exists, even if there was nothing to read. After false the caller must
// return without touching a member.
bool QtSocketLink::deliverData() {
    if (!_socket || _socket->bytesAvailable() <= 0) {
        return true;
    }
    const QByteArray chunk = _socket->readAll();
    const auto self = vexo::weak(this);
    // Called through a copy, because a handler that calls stopListening or close empties _handlers
    // while it is still running.
    auto deliver = _handlers.data;
    if (deliver) {
        deliver(chunk);
    }
    return static_cast<bool>(self);
}

void QtSocketLink::deliverEnd() {
    if (_endDelivered) {
        return;
    }
    // The bytes that came before the end come first.
    if (!deliverData() || !_listening) {
        return;
    }
    _endDelivered = true;
    const std::exception_ptr error = _end->error;
    if (error) {
        auto deliver = _handlers.error;
        if (deliver) {
            deliver(error);
        }
    } else {
        auto deliver = _handlers.done;
        if (deliver) {
            deliver();
        }
    }
}

} // namespace tovik
