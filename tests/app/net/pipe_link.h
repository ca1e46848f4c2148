#pragma once

#include "app/net/connection.h"
#include "app/net/socket_link.h"
#include "shared/net/frame_codec.h"
#include "vexo/src/async/promise.h"

#include <QByteArray>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::test {

// The gateway's end of an in-memory link. Bytes the client adds are kept; the test answers with
// deliver, breaks the link with fail or closes it from the gateway's side with finish.
class PipePeer {
public:
    // Everything the client wrote, cut into frames.
    std::vector<proto::Frame> frames() const;
    // The frames written since the last call.
    std::vector<proto::Frame> takeFrames();
    const QByteArray& written() const { return _written; }

    void deliver(const QByteArray& chunk);
    void deliverFrame(const proto::Frame& frame) { deliver(proto::encodeFrame(frame)); }
    // A response to `request` with `status` and `payload`.
    void respond(const proto::Frame& request, std::uint16_t status = 0,
                 const QByteArray& payload = {});
    void fail(const QString& error);
    void finish();

    // Answers every heartbeat at once, so that long waits don't recycle the link.
    bool answerHeartbeats = false;

    bool listening() const { return _handlers.has_value(); }
    bool closedByClient() const { return _closedByClient; }
    bool linkDestroyed() const { return _linkDestroyed; }

private:
    friend class PipeLink;

    QByteArray _written;
    qsizetype _taken = 0;
    std::optional<LinkHandlers> _handlers;
    std::deque<QByteArray> _backlog;
    bool _closedByClient = false;
    bool _ended = false;
    bool _linkDestroyed = false;
};

// The client's end; behaves like a socket link, including destruction from inside its handlers.
class PipeLink final : public SocketLink {
public:
    explicit PipeLink(std::shared_ptr<PipePeer> peer) : _peer(std::move(peer)) {}
    ~PipeLink() override;

    void listen(LinkHandlers handlers) override;
    void stopListening() override { _peer->_handlers.reset(); }
    void add(const QByteArray& bytes) override;
    QCoro::Task<void> close() override;

private:
    std::shared_ptr<PipePeer> _peer;
};

// Hands links to a connection under test: each call of the factory connects a new pipe at once,
// unless the test planned a failure or a held call for it.
class LinkSupply {
public:
    LinkFactory factory();

    // The next call fails with LinkError(text).
    void failNext(const QString& text = QStringLiteral("connection refused"));
    // The next call waits until the returned completer is completed (true: connect, false: fail).
    vexo::Promise<bool> holdNext();

    int calls() const { return _calls; }
    const std::vector<std::shared_ptr<PipePeer>>& peers() const { return _peers; }
    std::shared_ptr<PipePeer> lastPeer() const { return _peers.empty() ? nullptr : _peers.back(); }

private:
    struct Plan {
        enum Kind { fail, hold } kind;
        QString text;
        vexo::Promise<bool> release;
    };

    QCoro::Task<std::unique_ptr<SocketLink>> next();
    std::unique_ptr<SocketLink> connectPipe();

    std::deque<Plan> _plans;
    std::vector<std::shared_ptr<PipePeer>> _peers;
    int _calls = 0;
};

// Lets queued work of the event loop run: results resume their waiters there.
void drainEvents();

// The outcome of a task that runs on its own while the test moves time.
template <typename T> struct Watched {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;

    bool succeeded() const { return done && !error; }
    bool failed() const { return done && error; }
    // The error's text form, "" when there is none.
    QString errorText() const;
    // Rethrows the error as E and returns it, or fails the test.
    template <typename E> std::optional<E> errorAs() const {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <typename T>
QCoro::Task<void> watchInto(QCoro::Task<T> task, std::shared_ptr<Watched<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
QString errorTextOf(const std::exception_ptr& error);
} // namespace detail

template <typename T> QString Watched<T>::errorText() const {
    return detail::errorTextOf(error);
}

template <typename T> std::shared_ptr<Watched<T>> watch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Watched<T>>();
    detail::watchInto(std::move(task), outcome);
    return outcome;
}

} // namespace tovik::test
