#pragma once

#include "app/net/socket_link.h"
#include "vexo/src/async/weak.h"

#include <QAbstractSocket>
#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace tovik {

// Deletes a Qt object on a later turn of the event loop, so it may go away inside its own signal.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) {
            object->deleteLater();
        }
    }
};

template <typename Socket> using SocketPtr = std::unique_ptr<Socket, DeleteLater>;

// A link over a connected Qt socket: the common part of the TCP and TLS links.
class QtSocketLink : public SocketLink, public vexo::HasWeak {
public:
    explicit QtSocketLink(SocketPtr<QAbstractSocket> socket);
    ~QtSocketLink() override;

    void listen(LinkHandlers handlers) override;
    void stopListening() override;
    void add(const QByteArray& bytes) override;
    QCoro::Task<void> close() override;

private:
    struct End {
        std::exception_ptr error; // none: the peer closed the link
    };

    void onReadyRead();
    void onEnded(std::exception_ptr error);
    void deliverBacklog();
    // Hands over what the socket holds; false when this link went away meanwhile.
    bool deliverData();
    void deliverEnd();

    SocketPtr<QAbstractSocket> _socket;
    LinkHandlers _handlers;
    bool _listening = false;
    std::optional<End> _end;
    bool _endDelivered = false;
    QObject _context; // receives the socket's signals; disconnects them when the link dies
};

// Suspends until `socket` emits `ready` (connected, encrypted) or fails; a failure is thrown as
// LinkError with the socket's error text.
template <typename Socket> class SocketReady {
public:
    using Signal = void (Socket::*)();

    SocketReady(Socket& socket, Signal ready, bool alreadyReady)
        : _socket(socket), _readySignal(ready), _alreadyReady(alreadyReady) {}
    // QCoro copies an awaiter before it suspends on it; only the copy gets connected.
    SocketReady(const SocketReady&) = default;
    SocketReady& operator=(const SocketReady&) = delete;
    ~SocketReady() { disconnectAll(); }

    bool await_ready() {
        if (_alreadyReady) {
            return true;
        }
        if (_socket.state() == QAbstractSocket::UnconnectedState) {
            // It failed before anybody listened.
            _error = _socket.errorString();
            return true;
        }
        return false;
    }

    void await_suspend(std::coroutine_handle<> waiter) {
        _ready = QObject::connect(&_socket, _readySignal, [this, waiter] { finish(waiter); });
        _failed = QObject::connect(&_socket, &QAbstractSocket::errorOccurred, [this, waiter] {
            _error = _socket.errorString();
            finish(waiter);
        });
    }

    void await_resume() const {
        if (_error) {
            throw LinkError(*_error);
        }
    }

private:
    void finish(std::coroutine_handle<> waiter) {
        disconnectAll();
        waiter.resume();
    }
    void disconnectAll() {
        QObject::disconnect(_ready);
        QObject::disconnect(_failed);
    }

    Socket& _socket;
    Signal _readySignal;
    bool _alreadyReady;
    std::optional<QString> _error;
    QMetaObject::Connection _ready;
    QMetaObject::Connection _failed;
};

} // namespace tovik
