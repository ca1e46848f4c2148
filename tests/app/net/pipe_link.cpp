/*
 * Stands in for a socket with a PipePeer that the test and the client's PipeLink share. Bytes the
 * client adds gather in one buffer, which the test reads back as frames. Chunks the test delivers
 * go straight to the client's handlers, or wait in a backlog while it has none. LinkSupply opens a
 * new pipe for a call unless a queued plan makes that call fail or wait, and it keeps every peer,
 * so a test can inspect one after its link is gone.
 */
#include "tests/app/net/pipe_link.h"

#include "vexo/src/core/error_report.h"

#include <QMetaObject>

namespace tovik::test {

std::vector<proto::Frame> PipePeer::frames() const {
    std::vector<proto::Frame> frames;
    qsizetype offset = 0;
    while (auto frame = proto::decodeFrame(_written, offset)) {
        offset += proto::kFrameHeaderSize + frame->payload.size();
        frames.push_back(*frame);
    }
    return frames;
}

std::vector<proto::Frame> PipePeer::takeFrames() {
    std::vector<proto::Frame> frames;
    // _taken outlives the call and moves only past decoded frames, so the next call resumes at the
    // first byte not yet handed out. frames() walks with its own offset and leaves it alone.
    while (auto frame = proto::decodeFrame(_written, _taken)) {
        _taken += proto::kFrameHeaderSize + frame->payload.size();
        frames.push_back(*frame);
    }
    return frames;
}

void PipePeer::deliver(const QByteArray& chunk) {
    if (_ended || _closedByClient) {
        return;
    }
    if (!_handlers) {
        _backlog.push_back(chunk);
        return;
    }
    // The handler may drop the link, and with it these handlers.
    const auto data = _handlers->data;
    data(chunk);
}

void PipePeer::respond(const proto::Frame& request, std::uint16_t status,
                       const QByteArray& payload) {
    deliverFrame({proto::FrameType::response, status, request.seq, payload});
}

void PipePeer::fail(const QString& error) {
    if (_ended || _closedByClient) {
        return;
    }
    // Set before the handler runs, so a fail or finish called from inside it stops at the guard
    // and the client hears of one end at most.
    _ended = true;
    if (_handlers) {
        const auto handler = _handlers->error;
        handler(std::make_exception_ptr(LinkError(error)));
    }
}

void PipePeer::finish() {
    if (_ended || _closedByClient) {
        return;
    }
    _ended = true;
    if (_handlers) {
        const auto handler = _handlers->done;
        handler();
    }
}

PipeLink::~PipeLink() {
    _peer->_handlers.reset();
    _peer->_linkDestroyed = true;
}

void PipeLink::listen(LinkHandlers handlers) {
    _peer->_handlers = std::move(handlers);
    if (_peer->_backlog.empty()) {
        return;
    }
    // The chunks go out from the event loop, not inside listen, and the weak pointer lets that
    // queued call find the peer already gone.
    std::weak_ptr<PipePeer> weak = _peer;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            auto peer = weak.lock();
            if (!peer) {
                return;
            }
            // A chunk's handler may stop listening or destroy the link, so the handlers are
            // checked again before each one; the rest stays in the backlog.
            while (!peer->_backlog.empty() && peer->_handlers) {
                QByteArray chunk = std::move(peer->_backlog.front());
                peer->_backlog.pop_front();
                peer->deliver(chunk);
            }
        },
        Qt::QueuedConnection);
}

void PipeLink::add(const QByteArray& bytes) {
    if (_peer->_closedByClient || _peer->_ended) {
        throw LinkError(QStringLiteral("the link is closed"));
    }
    _peer->_written.append(bytes);
    if (_peer->answerHeartbeats) {
        // Only a frame at the very start of this chunk is looked at, and its answer reaches the
        // data handler before add returns.
        const auto frame = proto::decodeFrame(bytes, 0);
        if (frame && frame->code == Connection::kHeartbeatCommand) {
            _peer->respond(*frame);
        }
    }
}

QCoro::Task<void> PipeLink::close() {
    _peer->_handlers.reset();
    _peer->_closedByClient = true;
    co_return;
}

LinkFactory LinkSupply::factory() {
    return [this] { return next(); };
}

void LinkSupply::failNext(const QString& text) {
    _plans.push_back(Plan{Plan::fail, text, {}});
}

vexo::Promise<bool> LinkSupply::holdNext() {
    vexo::Promise<bool> release;
    _plans.push_back(Plan{Plan::hold, {}, release});
    return release;
}

std::unique_ptr<SocketLink> LinkSupply::connectPipe() {
    auto peer = std::make_shared<PipePeer>();
    _peers.push_back(peer);
    return std::make_unique<PipeLink>(peer);
}

QCoro::Task<std::unique_ptr<SocketLink>> LinkSupply::next() {
    ++_calls;
    if (_plans.empty()) {
        co_return connectPipe();
    }
    // Taken out of the queue before the wait below, because other calls may change _plans while
    // this one is suspended.
    Plan plan = std::move(_plans.front());
    _plans.pop_front();
    if (plan.kind == Plan::fail) {
        throw LinkError(plan.text);
    }
    auto released = plan.release.result();
    const bool connect = co_await std::move(released);
    if (!connect) {
        throw LinkError(QStringLiteral("connection refused"));
    }
    co_return connectPipe();
}

void drainEvents() {
    // Events posted during one pass wait for the next, so repeated passes let a chain of resumed
    // waiters run on. Timers and sockets are not polled here.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

namespace detail {
QString errorTextOf(const std::exception_ptr& error) {
    return error ? vexo::errorText(error) : QString();
}
} // namespace detail

} // namespace tovik::test
