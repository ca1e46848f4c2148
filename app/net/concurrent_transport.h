#pragma once

#include "shared/net/transport.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace tovik {

class Connection;
class RpcServerException;

// The request gate in front of a connection. The handshake and sign-in commands go through at
// once; every other request waits until the session says the link is authenticated, and at most
// 20 of those are in flight at a time, sent in call order. Every refusal is shown to `onRefused`
// before its caller sees it.
//
// A retired gate belongs to a session that was replaced: results of requests made before
// retirement reach their callers as RpcUnavailableException with the cause "retired".
class ConcurrentTransport final : public proto::Transport, public vexo::HasWeak {
public:
    static constexpr int kMaxInFlight = 20;
    // connect, heartbeat, auth, register, login
    static constexpr std::array<std::uint16_t, 5> kBypassingCommands{11, 12, 13, 21, 22};

    // Starts closed.
    explicit ConcurrentTransport(Connection& connection);
    ~ConcurrentTransport() override;
    ConcurrentTransport(const ConcurrentTransport&) = delete;
    ConcurrentTransport& operator=(const ConcurrentTransport&) = delete;

    QCoro::Task<proto::Bytes> send(std::uint16_t command, QByteArray payload) override;

    // Opens the gate and sends what waits, up to the limit.
    void markAuthReady();
    // Closes the gate; requests already sent are finished by the connection.
    void markAuthLost();
    void retire();

    bool isOpen() const { return _open; }
    bool isRetired() const { return _retired; }
    // Held-back requests that were sent and have not finished.
    int inFlight() const { return _inFlight; }
    // Held-back requests not sent yet.
    int queued() const { return static_cast<int>(_queue.size()); }

    static bool bypasses(std::uint16_t command);

    // The session's refusal observer, installed once when the session is built.
    std::function<void(const RpcServerException&)> onRefused;

private:
    struct Pending {
        std::uint16_t command;
        QByteArray payload;
        vexo::Promise<proto::Bytes> completer;
    };

    QCoro::Task<proto::Bytes> enqueue(std::uint16_t command, QByteArray payload);
    void pump();
    QCoro::Task<void> forward(Pending request);
    void failQueued();

    Connection& _connection;
    std::deque<Pending> _queue;
    int _inFlight = 0;
    bool _open = false;
    bool _retired = false;
    bool _pumping = false;
    // Coroutines that outlive a co_await check it before they touch this gate again.
};

} // namespace tovik
