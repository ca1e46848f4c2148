#pragma once

#include "shared/net/bytes.h"
#include "shared/net/frame_codec.h"
#include "shared/net/receive_buffer.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tovik {

class SocketLink;

enum class ConnectionPhase { disconnected, connecting, connected, reconnecting };

// "ConnectionPhase.connected" and so on.
QString toString(ConnectionPhase phase);

struct ConnectionState {
    ConnectionPhase phase = ConnectionPhase::disconnected;
    // The scheduled reconnect attempt (1 for the first); 0 outside `reconnecting`.
    int attempt = 0;
    // When the scheduled attempt fires; only while reconnecting.
    std::optional<QDateTime> nextRetryAt;

    static ConnectionState disconnected() { return {}; }
    static ConnectionState connecting() { return {ConnectionPhase::connecting}; }
    static ConnectionState connected() { return {ConnectionPhase::connected}; }
    static ConnectionState reconnecting(int attempt, QDateTime at) {
        return {ConnectionPhase::reconnecting, attempt, std::move(at)};
    }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// Takes the notification frames of a connection, synchronously and in arrival order.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void dispatch(std::uint16_t id, const proto::Bytes& payload) = 0;
};

// Opens a new connected link; supplied by the connection's owner.
using LinkFactory = std::function<QCoro::Task<std::unique_ptr<SocketLink>>()>;
// A uniformly distributed number in [0, 1).
using JitterSource = std::function<double()>;

// The client end of one gateway link: writes request frames, pairs responses with their requests
// by sequence number, hands notifications to its sink, fails requests that time out, keeps the
// link alive with a heartbeat and reconnects with back-off when the link is lost.
//
// Every request ends: with its response, its time-out, or the failure of all pending requests
// when the link goes away. Results resume their waiters on a later turn of the event loop;
// notifications are handed over synchronously inside frame handling.
class Connection : public vexo::HasWeak {
public:
    static constexpr std::uint16_t kHeartbeatCommand = 12;
    static constexpr vexo::Duration kHeartbeatPeriod = std::chrono::seconds(30);
    static constexpr vexo::Duration kHeartbeatTimeout = std::chrono::seconds(10);
    static constexpr vexo::Duration kDefaultTimeout = std::chrono::seconds(15);
    // Opening a link that takes longer fails, and the link is closed if it comes later.
    static constexpr vexo::Duration kOpenTimeout = std::chrono::seconds(10);
    // Commands that take longer than the default: list dialogs.
    static constexpr std::array<std::pair<std::uint16_t, vexo::Duration>, 1> kCommandTimeouts{{
        {72, std::chrono::seconds(60)},
    }};
    // By the number of reconnect attempts made so far; the last one repeats.
    static constexpr std::array<vexo::Duration, 6> kReconnectDelays{
        std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
        std::chrono::seconds(8), std::chrono::seconds(16), std::chrono::seconds(30)};

    Connection(LinkFactory linkFactory, NotificationSink& notifications);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens a link and starts the heartbeat. When the link cannot be opened (or takes longer than
    // kOpenTimeout), a reconnect is scheduled and the error is thrown. An open that is still
    // waiting for its link when a newer open, `tearDown` or `close` comes fails with LinkError, and
    // its link is closed on arrival. A link that is open already gives way to the new one; its
    // pending requests fail as unavailable ("connection closed").
    QCoro::Task<void> open();

    // Sends a request; the result is the payload of its status-0 response, or an RPC exception.
    // Everything up to the write happens before this returns, so requests leave in call order.
    QCoro::Task<proto::Bytes> send(std::uint16_t command, QByteArray payload,
                                   std::optional<vexo::Duration> timeout = std::nullopt);

    // Drops a connected link and reconnects with back-off.
    void recycle();
    // While reconnecting: attempts at once instead of waiting.
    void reconnectNow();
    // Drops everything and stays disconnected; `open` may be called again.
    QCoro::Task<void> tearDown();
    // As `tearDown`, and nothing reconnects by itself until the next `open`.
    QCoro::Task<void> close();

    vexo::ValueEmitter<ConnectionState>& state() { return _state; }
    vexo::ValueEmitter<int>& inFlight() { return _inFlight; }

    void setJitterSource(JitterSource source) { _jitter = std::move(source); }

    // The time-out a request of `command` gets when the caller names none.
    static vexo::Duration timeoutFor(std::uint16_t command);
    // `base` moved by up to ±20 % with `r` in [0, 1), and never above 30 s.
    static vexo::Duration jittered(vexo::Duration base, double r);

    // Where sequence numbers continue; for tests of the wrap-around.
    void setNextSequence(std::uint64_t next) { _nextSeq = next; }

private:
    struct Pending {
        std::uint32_t seq;
        std::uint16_t command;
        vexo::Promise<proto::Bytes> completer;
        vexo::TimerPtr timer;
    };
    using PendingList = std::list<Pending>;

    struct Opening {
        std::uint64_t id;
        vexo::Promise<void> completer;
        vexo::TimerPtr timeout;
    };

    QCoro::Task<void> fetchLink(std::uint64_t openingId);
    void onLinkOpened(std::uint64_t openingId, std::unique_ptr<SocketLink> link,
                      std::exception_ptr error);
    void onOpenTimedOut(std::uint64_t openingId);
    void abandonOpening();

    std::uint32_t allocateSeq();
    void writeRequest(std::uint16_t command, std::uint32_t seq, const QByteArray& payload);
    void onRequestTimedOut(std::uint32_t seq, vexo::Duration timeout);
    std::optional<Pending> takePending(std::uint32_t seq);
    PendingList takeAllPending();
    static void failAll(PendingList& pending,
                        const std::function<std::exception_ptr(std::uint16_t)>& error);
    void updateInFlight();

    void onData(const QByteArray& chunk);
    void handleFrame(const proto::FrameView& frame);
    void onResponse(const proto::FrameView& frame);
    void onCorruptStream(std::exception_ptr error);
    void onLinkLost(std::exception_ptr cause);

    void startHeartbeat();
    QCoro::Task<void> heartbeat();

    void scheduleReconnect();
    void attemptReconnect();

    // Takes the link and stops listening to it.
    std::unique_ptr<SocketLink> releaseLink();
    static void closeInBackground(std::unique_ptr<SocketLink> link);
    void publish(ConnectionState state);

    LinkFactory _linkFactory;
    NotificationSink& _notifications;
    JitterSource _jitter;

    std::unique_ptr<SocketLink> _link;
    std::uint64_t _linkSerial = 0; // changes with every link taken or dropped
    std::shared_ptr<Opening> _opening;
    std::uint64_t _nextOpeningId = 1;
    vexo::TimerPtr _heartbeatTimer;
    vexo::TimerPtr _reconnectTimer;
    bool _closed = false;
    int _reconnectAttempts = 0;

    std::uint64_t _nextSeq = 1;
    PendingList _pending; // in the order the requests were made
    std::unordered_map<std::uint32_t, PendingList::iterator> _pendingBySeq;
    proto::ReceiveBuffer _buffer;

    vexo::ValueEmitter<ConnectionState> _state;
    vexo::ValueEmitter<int> _inFlight{0};

    // Coroutines that outlive a co_await check it before they touch this connection again.
};

} // namespace tovik
