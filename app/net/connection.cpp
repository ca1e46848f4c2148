/*
 * Carries requests and notifications over one socket link at a time and replaces the link when it
 * fails. open starts an attempt with a time limit; once it succeeds, incoming chunks go through
 * onData to onResponse or the notification sink, and a response finds its waiting request by
 * sequence number. A lost link, a corrupt stream or an unanswered heartbeat fails the waiting
 * requests and leads to scheduleReconnect, which calls open again after a delay. Openings and
 * links are numbered so that late callbacks from an abandoned one can be ignored.
 */
#include "app/net/connection.h"

#include "app/net/rpc_exceptions.h"
#include "app/net/socket_link.h"
#include "shared/net/format_exception.h"
#include "shared/proto/messages/common_error.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

using namespace std::chrono_literals;

const vexo::Logger& connectionLog() {
    static const vexo::Logger logger = vexo::Log::tag(QStringLiteral("connection"));
    return logger;
}

constexpr int kSeqCandidates = 65'536;
// Status 0 completes a request with its payload, 501 has an exception type of its own, and other
// codes become RpcServerException; only 400 is searched for a message text.
constexpr std::uint16_t kStatusOk = 0;
constexpr std::uint16_t kStatusBadRequest = 400;
constexpr std::uint16_t kStatusUnimplemented = 501;
constexpr double kJitterSpread = 0.2;
constexpr vexo::Duration kMaxReconnectDelay = 30s;

// The `message` of the error record a status-400 answer carries; nothing when the payload has
// none or does not decode.
std::optional<QString> refusalMessage(const proto::Bytes& payload) {
    try {
        const auto error = proto::SystemErrorData::fromBytes(payload);
        if (error.hasMessage()) {
            return error.message();
        }
    } catch (const proto::FormatException&) {
    }
    return std::nullopt;
}

// Gives a factory rather than one exception, because each failed request names its own command.
// The cause is a text or the exception that brought the link down.
std::function<std::exception_ptr(std::uint16_t)> unavailable(RpcUnavailableException::Cause cause) {
    return [cause = std::move(cause)](std::uint16_t command) {
        return std::make_exception_ptr(RpcUnavailableException(command, cause));
    };
}

QCoro::Task<void> openQuietly(QCoro::Task<void> opening) {
    try {
        co_await std::move(opening);
    } catch (...) {
        // The failed open has already scheduled the next attempt.
    }
}

// Owns the link until closing has finished, so it may outlive the connection that let it go.
QCoro::Task<void> closeQuietly(std::unique_ptr<SocketLink> link) {
    try {
        auto closing = link->close();
        co_await std::move(closing);
    } catch (...) {
        // A link that is being dropped has nothing more to say.
    }
}

} // namespace

QString toString(ConnectionPhase phase) {
    switch (phase) {
    case ConnectionPhase::disconnected:
        return QStringLiteral("ConnectionPhase.disconnected");
    case ConnectionPhase::connecting:
        return QStringLiteral("ConnectionPhase.connecting");
    case ConnectionPhase::connected:
        return QStringLiteral("ConnectionPhase.connected");
    case ConnectionPhase::reconnecting:
        return QStringLiteral("ConnectionPhase.reconnecting");
    }
    return {};
}

Connection::Connection(LinkFactory linkFactory, NotificationSink& notifications)
    : _linkFactory(std::move(linkFactory))
    , _notifications(notifications)
    , _jitter([] { return QRandomGenerator::global()->generateDouble(); }) {}

Connection::~Connection() {
    dropWeak(); // what the destructor settles must already see this object gone
    _closed = true;
    _reconnectTimer.reset();
    _heartbeatTimer.reset();
    abandonOpening();
    closeInBackground(releaseLink());
    // Listeners are not told any more: their owners may be going away with this connection.
    _pendingBySeq.clear();
    // Taken by hand, since takeAllPending would tell the listeners of the in-flight count.
    PendingList pending = std::exchange(_pending, {});
    failAll(pending, unavailable(QStringLiteral("connection closed")));
}

vexo::Duration Connection::timeoutFor(std::uint16_t command) {
    for (const auto& [id, timeout] : kCommandTimeouts) {
        if (id == command) {
            return timeout;
        }
    }
    return kDefaultTimeout;
}

// Maps r from 0 to 1 onto 80 to 120 percent of the base: for 1000 ms, r = 0 gives 800, 0.5 gives
// 1000 and 0.75 gives 1100. The cap applies after the jitter, so a base of 30 s can only get
// shorter.
vexo::Duration Connection::jittered(vexo::Duration base, double r) {
    const double ms = static_cast<double>(base.count()) * (1.0 + (2.0 * r - 1.0) * kJitterSpread);
    const auto rounded = static_cast<vexo::Duration::rep>(std::round(ms));
    return vexo::Duration(std::clamp<vexo::Duration::rep>(rounded, 0, kMaxReconnectDelay.count()));
}

// ---- opening ----

QCoro::Task<void> Connection::open() {
    // Opening also revives a connection that close() had shut.
    _closed = false;
    _reconnectTimer.reset();
    abandonOpening();
    if (_link) {
        // At most one link: an open link gives way to the new one.
        _heartbeatTimer.reset();
        closeInBackground(releaseLink());
        PendingList pending = takeAllPending();
        failAll(pending, unavailable(QStringLiteral("connection closed")));
    }
    // Bytes left from the former link would put the new stream out of step.
    _buffer.clear();
    publish(ConnectionState::connecting());

    auto opening = std::make_shared<Opening>();
    // Tells this attempt from earlier ones whose link or time-out may still arrive.
    opening->id = _nextOpeningId++;
    const std::uint64_t id = opening->id;
    opening->timeout = vexo::timers().oneShot(kOpenTimeout, [this, id] { onOpenTimedOut(id); });
    // Must be set before fetchLink starts: a task runs at once up to its first suspension, and a
    // link that arrives immediately would otherwise find no opening and be closed as late.
    _opening = opening;
    vexo::detach(fetchLink(id));

    auto opened = opening->completer.result();
    co_await std::move(opened);
}

QCoro::Task<void> Connection::fetchLink(std::uint64_t openingId) {
    const auto self = vexo::weak(this);
    std::unique_ptr<SocketLink> link;
    std::exception_ptr error;
    try {
        auto connecting = _linkFactory();
        link = co_await std::move(connecting);
        if (!link) {
            throw LinkError(QStringLiteral("the link factory gave no link"));
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The connection was destroyed during the wait: the link is closed without touching a member.
    if (!self) {
        if (link) {
            closeInBackground(std::move(link));
        }
        co_return;
    }
    onLinkOpened(openingId, std::move(link), error);
}

void Connection::onLinkOpened(std::uint64_t openingId, std::unique_ptr<SocketLink> link,
                              std::exception_ptr error) {
    if (!_opening || _opening->id != openingId) {
        // Too late: a newer open, tearDown or close came first.
        if (link) {
            closeInBackground(std::move(link));
        }
        return;
    }
    // Emptied first, so that neither the time-out nor abandonOpening can settle the same attempt
    // again.
    const std::shared_ptr<Opening> opening = std::exchange(_opening, nullptr);
    opening->timeout.reset();
    if (error) {
        // Scheduled before the waiter is failed, so the new phase is published before open()
        // reports the error.
        scheduleReconnect();
        opening->completer.fail(error);
        return;
    }

    _link = std::move(link);
    // The callbacks below keep this number and releaseLink raises it, so an event of a released
    // link is ignored. For example, if this link gets 5, its release makes the count 6, a late end
    // of stream carrying 5 no longer matches, and the next link gets 7.
    const std::uint64_t serial = ++_linkSerial;
    _link->listen({
        .data = [this](const QByteArray& chunk) { onData(chunk); },
        .error =
            [this, serial](std::exception_ptr cause) {
                if (serial == _linkSerial) {
                    onLinkLost(std::move(cause));
                }
            },
        .done =
            [this, serial] {
                if (serial == _linkSerial) {
                    onLinkLost(nullptr);
                }
            },
    });
    _reconnectAttempts = 0;
    startHeartbeat();
    // Published before open() completes, because send refuses requests in any other phase.
    publish(ConnectionState::connected());
    opening->completer.complete();
}

void Connection::onOpenTimedOut(std::uint64_t openingId) {
    if (!_opening || _opening->id != openingId) {
        return;
    }
    // The local pointer keeps the attempt, and with it the timer running this, alive to the end.
    // If the factory delivers a link later, onLinkOpened finds the opening changed and closes that
    // link.
    const std::shared_ptr<Opening> opening = std::exchange(_opening, nullptr);
    scheduleReconnect();
    opening->completer.fail(std::make_exception_ptr(LinkError(
        QStringLiteral("opening the link took longer than %1 s")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(kOpenTimeout).count()))));
}

void Connection::abandonOpening() {
    if (const std::shared_ptr<Opening> opening = std::exchange(_opening, nullptr)) {
        opening->timeout.reset();
        opening->completer.fail(std::make_exception_ptr(
            LinkError(QStringLiteral("the link being opened was abandoned"))));
    }
}

// ---- sending ----

QCoro::Task<proto::Bytes> Connection::send(std::uint16_t command, QByteArray payload,
                                           std::optional<vexo::Duration> timeout) {
    // Checked before a number or a timer is taken, so a refused request leaves nothing behind.
    if (!_link || _state.value().phase != ConnectionPhase::connected) {
        throw RpcUnavailableException(command, QStringLiteral("not connected"));
    }
    const vexo::Duration limit = timeout.value_or(timeoutFor(command));
    const std::uint32_t seq = allocateSeq();

    vexo::Promise<proto::Bytes> completer;
    auto timer =
        vexo::timers().oneShot(limit, [this, seq, limit] { onRequestTimedOut(seq, limit); });
    // Registered before the write, so an answer finds its entry however soon it comes. The map
    // holds positions in the list, so an entry must leave both together.
    _pending.push_back(Pending{seq, command, completer, std::move(timer)});
    _pendingBySeq.emplace(seq, std::prev(_pending.end()));
    updateInFlight();

    try {
        writeRequest(command, seq, payload);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The entry may be gone already if a listener dropped the link during updateInFlight.
        if (auto entry = takePending(seq)) {
            entry->timer.reset();
            updateInFlight();
        }
        try {
            // Rethrown only to sort by type: RPC errors pass as they are, others become the cause
            // of an RpcUnavailableException.
            std::rethrow_exception(error);
        } catch (const RpcException&) {
            completer.fail(error);
        } catch (...) {
            completer.fail(std::make_exception_ptr(RpcUnavailableException(command, error)));
        }
    }

    // From here on only locals are used, so the connection may be destroyed while this waits.
    auto response = completer.result();
    co_return co_await std::move(response);
}

// Hands out the next number not in use by a waiting request. When the counter stands at 0, 1 is
// tried instead and the counter moves on to 2; if 1 is still waiting, the next round tries 2.
std::uint32_t Connection::allocateSeq() {
    for (int i = 0; i < kSeqCandidates; ++i) {
        auto candidate = static_cast<std::uint32_t>(_nextSeq);
        ++_nextSeq;
        if (candidate == 0) {
            // 0 is never a sequence number.
            ++_nextSeq;
            candidate = 1;
        }
        if (!_pendingBySeq.contains(candidate)) {
            return candidate;
        }
    }
    throw std::logic_error("Connection._allocSeq: seq space exhausted");
}

void Connection::writeRequest(std::uint16_t command, std::uint32_t seq, const QByteArray& payload) {
    // A listener of the in-flight count may have dropped the link meanwhile.
    if (!_link) {
        throw RpcUnavailableException(command, QStringLiteral("socket lost"));
    }
    _link->add(proto::encodeFrame({proto::FrameType::request, command, seq, payload}));
}

void Connection::onRequestTimedOut(std::uint32_t seq, vexo::Duration timeout) {
    std::optional<Pending> entry = takePending(seq);
    if (!entry) {
        return;
    }
    updateInFlight();
    entry->completer.fail(std::make_exception_ptr(RpcTimeoutException(entry->command, timeout)));
    // The entry's timer is the one running this; it goes when the entry does.
}

// Removes one request from both list and map and passes it to the caller, who must settle its
// promise and update the count. Whoever takes the entry first settles it, so an answer and a
// time-out cannot both do so.
std::optional<Connection::Pending> Connection::takePending(std::uint32_t seq) {
    const auto found = _pendingBySeq.find(seq);
    if (found == _pendingBySeq.end()) {
        return std::nullopt;
    }
    Pending entry = std::move(*found->second);
    _pending.erase(found->second);
    _pendingBySeq.erase(found);
    return entry;
}

// Hands over the waiting requests unsettled, so the caller can finish changing its own state
// before failAll reports to anyone.
Connection::PendingList Connection::takeAllPending() {
    _pendingBySeq.clear();
    PendingList taken = std::exchange(_pending, {});
    if (!taken.empty()) {
        updateInFlight();
    }
    return taken;
}

void Connection::failAll(PendingList& pending,
                         const std::function<std::exception_ptr(std::uint16_t)>& error) {
    for (Pending& entry : pending) {
        entry.timer.reset();
        if (!entry.completer.isCompleted()) {
            entry.completer.fail(error(entry.command));
        }
    }
    pending.clear();
}

void Connection::updateInFlight() {
    _inFlight.setValue(static_cast<int>(_pending.size()));
}

// ---- receiving ----

void Connection::onData(const QByteArray& chunk) {
    const auto self = vexo::weak(this);
    // Dropping the link changes this number, and the frames left in the chunk are then not
    // handled: they belong to a link that is gone.
    const std::uint64_t serial = _linkSerial;
    _buffer.append(chunk);
    // Only a fault in the stream itself recycles the link; what a handler throws passes on.
    bool handling = false;
    try {
        // Each frame leaves the buffer before it is handled, so none is handled twice. Its
        // payload is shared out of the buffer only where it is used.
        _buffer.cutFrames([&](const proto::FrameView& frame) {
            handling = true;
            handleFrame(frame);
            handling = false;
            // A notification callback may have closed, recycled or destroyed this connection.
            return self && serial == _linkSerial;
        });
    } catch (const proto::FormatException&) {
        if (handling) {
            throw;
        }
        onCorruptStream(std::current_exception());
    }
}

void Connection::handleFrame(const proto::FrameView& frame) {
    switch (frame.type) {
    case proto::FrameType::response:
        onResponse(frame);
        break;
    case proto::FrameType::notification:
        // A failing notification handler costs only that notification, not the stream.
        try {
            _notifications.dispatch(frame.code, _buffer.share(frame));
        } catch (...) {
            connectionLog().e("notification dropped", std::current_exception(),
                              {{QStringLiteral("id"), frame.code}});
        }
        break;
    case proto::FrameType::reserved:
    case proto::FrameType::request:
        break;
    }
}

void Connection::onResponse(const proto::FrameView& frame) {
    std::optional<Pending> entry = takePending(frame.seq);
    if (!entry) {
        // Late (its request timed out) or unknown: dropped without a trace.
        return;
    }
    updateInFlight();
    entry->timer.reset();
    if (entry->completer.isCompleted()) {
        return;
    }
    switch (frame.code) {
    case kStatusOk:
        entry->completer.complete(_buffer.share(frame));
        break;
    case kStatusUnimplemented:
        entry->completer.fail(std::make_exception_ptr(RpcUnimplementedException(entry->command)));
        break;
    default: {
        std::optional<QString> message;
        if (frame.code == kStatusBadRequest && !frame.payload.isEmpty()) {
            message = refusalMessage(_buffer.share(frame));
        }
        entry->completer.fail(std::make_exception_ptr(
            RpcServerException(entry->command, frame.code, std::move(message))));
        break;
    }
    }
}

void Connection::onCorruptStream(std::exception_ptr error) {
    connectionLog().e("stream out of step, recycling the link", error);
    _buffer.clear();
    // Taken here rather than in recycle, so the requests fail with the format error as their cause
    // instead of "recycled".
    PendingList pending = takeAllPending();
    failAll(pending, unavailable(error));
    recycle();
}

void Connection::onLinkLost(std::exception_ptr cause) {
    PendingList pending = takeAllPending();
    _heartbeatTimer.reset();
    // Not closed again: it is gone already. It may be the one calling us, so it dies later.
    closeInBackground(releaseLink());
    if (cause) {
        connectionLog().w("link failed", cause);
    }
    failAll(pending, cause ? unavailable(cause) : unavailable(QStringLiteral("connection closed")));
    if (_closed) {
        publish(ConnectionState::disconnected());
    } else {
        scheduleReconnect();
    }
}

// ---- keeping alive ----

void Connection::startHeartbeat() {
    _heartbeatTimer = vexo::timers().periodic(kHeartbeatPeriod, [this] {
        if (_link) {
            vexo::detach(heartbeat());
        }
    });
}

QCoro::Task<void> Connection::heartbeat() {
    const auto self = vexo::weak(this);
    // Goes out with its own time limit. Only silence recycles the link; a refusal is still an
    // answer and shows that the link works.
    auto answer = send(kHeartbeatCommand, {}, kHeartbeatTimeout);
    try {
        co_await std::move(answer);
    } catch (const RpcTimeoutException&) {
        if (self) {
            connectionLog().w("heartbeat timed out, recycling the link");
            recycle();
        }
    } catch (...) {
        // Anything else is the link's business, already handled where it happened.
    }
}

void Connection::recycle() {
    // The phase check makes a second trigger do nothing once a reconnect has been scheduled.
    if (_closed || _state.value().phase != ConnectionPhase::connected) {
        return;
    }
    _heartbeatTimer.reset();
    PendingList pending = takeAllPending();
    std::unique_ptr<SocketLink> link = releaseLink();
    failAll(pending, unavailable(QStringLiteral("recycled")));
    closeInBackground(std::move(link));
    scheduleReconnect();
}

void Connection::scheduleReconnect() {
    if (_closed) {
        return;
    }
    _reconnectTimer.reset();
    // The attempt count picks the delay, and past the end of the table the last one repeats. With
    // the count at 0 the first entry is used and attempt 1 is published; there is no limit on
    // attempts.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(_reconnectAttempts),
                                             kReconnectDelays.size() - 1);
    const vexo::Duration delay = jittered(kReconnectDelays[index], _jitter());
    ++_reconnectAttempts;
    publish(ConnectionState::reconnecting(_reconnectAttempts,
                                          vexo::clock().now().addMSecs(delay.count())));
    _reconnectTimer = vexo::timers().oneShot(delay, [this] { attemptReconnect(); });
}

void Connection::attemptReconnect() {
    if (_closed) {
        return;
    }
    vexo::detach(openQuietly(open()));
}

// Cuts the current wait short. The attempt count is kept, so a failure goes on to the next delay
// and does not start over.
void Connection::reconnectNow() {
    if (_closed || _state.value().phase != ConnectionPhase::reconnecting) {
        return;
    }
    _reconnectTimer.reset();
    attemptReconnect();
}

// ---- shutting down ----

QCoro::Task<void> Connection::tearDown() {
    // Unlike close, this leaves _closed unset. No reconnect follows all the same, because the
    // timer and a running open are dropped.
    if (_closed) {
        co_return;
    }
    _reconnectTimer.reset();
    _heartbeatTimer.reset();
    abandonOpening();
    std::unique_ptr<SocketLink> link = releaseLink();
    PendingList pending = takeAllPending();
    _reconnectAttempts = 0;
    publish(ConnectionState::disconnected());
    failAll(pending, unavailable(QStringLiteral("tear down")));
    if (link) {
        auto closing = closeQuietly(std::move(link));
        // Awaited, so the link has finished closing when the caller goes on; no member is used
        // afterwards.
        co_await std::move(closing);
    }
}

QCoro::Task<void> Connection::close() {
    // Keeps scheduleReconnect, recycle and reconnectNow from acting until the next open.
    _closed = true;
    _reconnectTimer.reset();
    _heartbeatTimer.reset();
    abandonOpening();
    std::unique_ptr<SocketLink> link = releaseLink();
    PendingList pending = takeAllPending();
    publish(ConnectionState::disconnected());
    failAll(pending, unavailable(QStringLiteral("connection closed")));
    if (link) {
        auto closing = closeQuietly(std::move(link));
        co_await std::move(closing);
    }
}

// Detaches the link, makes its late callbacks stale and passes ownership to the caller. With no
// link it returns null and leaves the number alone.
std::unique_ptr<SocketLink> Connection::releaseLink() {
    if (_link) {
        _link->stopListening();
        ++_linkSerial;
    }
    return std::move(_link);
}

// A null link is allowed, so callers can pass on whatever releaseLink gives.
void Connection::closeInBackground(std::unique_ptr<SocketLink> link) {
    if (link) {
        vexo::detach(closeQuietly(std::move(link)));
    }
}

void Connection::publish(ConnectionState state) {
    _state.setValue(std::move(state));
}

} // namespace tovik
