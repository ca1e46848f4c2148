/*
 * Holds requests back until the link is authenticated and limits how many run at once. send either
 * hands a request straight to the connection or queues it; pump moves queued requests to forward,
 * which sends one, settles its promise and calls pump again for the freed slot. Code that
 * continues after a co_await checks a weak reference before using the gate, which may be gone by
 * then.
 */
#include "app/net/concurrent_transport.h"

#include "app/net/connection.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/detach.h"

#include <algorithm>
#include <optional>

namespace tovik {

namespace {

QString retiredCause() {
    return QStringLiteral("retired");
}

} // namespace

ConcurrentTransport::ConcurrentTransport(Connection& connection) : _connection(connection) {}

ConcurrentTransport::~ConcurrentTransport() {
    dropWeak(); // what the destructor settles must already see this object gone
    failQueued();
}

bool ConcurrentTransport::bypasses(std::uint16_t command) {
    return std::find(kBypassingCommands.begin(), kBypassingCommands.end(), command) !=
           kBypassingCommands.end();
}

QCoro::Task<proto::Bytes> ConcurrentTransport::send(std::uint16_t command, QByteArray payload) {
    const auto self = vexo::weak(this);
    const bool held = !bypasses(command);
    // Only requests made before retirement have their outcome replaced below; a later one keeps
    // the outcome it gets.
    const bool retiredAtCall = _retired;

    auto result =
        held ? enqueue(command, std::move(payload)) : _connection.send(command, std::move(payload));
    // Kept as value or error so that the retirement check runs before either is passed on.
    std::optional<proto::Bytes> value;
    std::exception_ptr error;
    try {
        value = co_await std::move(result);
    } catch (...) {
        error = std::current_exception();
    }

    if (held && !retiredAtCall && (!self || _retired)) {
        // The session that asked is gone; its caller must not wait forever all the same.
        throw RpcUnavailableException(command, retiredCause());
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const RpcServerException& refusal) {
            if (self && onRefused) {
                // A copy, so the callback survives even if it destroys this gate.
                const auto observer = onRefused;
                observer(refusal);
            }
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
    co_return std::move(*value);
}

// No time limit runs while a request is queued; the connection starts its timer when it is sent.
QCoro::Task<proto::Bytes> ConcurrentTransport::enqueue(std::uint16_t command, QByteArray payload) {
    vexo::Promise<proto::Bytes> completer;
    _queue.push_back(Pending{command, std::move(payload), completer});
    pump();
    return completer.result();
}

void ConcurrentTransport::markAuthReady() {
    _open = true;
    pump();
}

// Waiting requests stay queued for the next markAuthReady.
void ConcurrentTransport::markAuthLost() {
    _open = false;
}

void ConcurrentTransport::retire() {
    _retired = true;
    // Nothing would ever send what still waits.
    failQueued();
}

void ConcurrentTransport::pump() {
    // A request that fails at once finishes inside the loop below; its own call to pump returns
    // and this loop fills the slot.
    if (_pumping) {
        return;
    }
    _pumping = true;
    while (_open && !_queue.empty() && _inFlight < kMaxInFlight) {
        Pending request = std::move(_queue.front());
        _queue.pop_front();
        // Counted before forward runs, since it may finish at once and count down again.
        ++_inFlight;
        vexo::detach(forward(std::move(request)));
    }
    _pumping = false;
}

// Owns the request, so its promise is settled even if the gate is gone by then.
QCoro::Task<void> ConcurrentTransport::forward(Pending request) {
    const auto self = vexo::weak(this);
    auto result = _connection.send(request.command, std::move(request.payload));
    try {
        request.completer.complete(co_await std::move(result));
    } catch (...) {
        request.completer.fail(std::current_exception());
    }
    if (self) {
        --_inFlight;
        pump();
    }
}

void ConcurrentTransport::failQueued() {
    // Emptied first, so requests made in reaction to a failure do not disturb the loop.
    std::deque<Pending> queued = std::exchange(_queue, {});
    for (Pending& request : queued) {
        request.completer.fail(
            std::make_exception_ptr(RpcUnavailableException(request.command, retiredCause())));
    }
}

} // namespace tovik
