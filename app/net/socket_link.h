#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>

namespace tovik {

// A link that could not be opened or that broke: the socket's or the TLS layer's own error text.
class LinkError : public std::runtime_error {
public:
    explicit LinkError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString& message() const { return _message; }

private:
    QString _message;
};

// What a link delivers, in order: data chunks as the socket produced them, then at most one of
// error (the socket failed) or done (the peer closed the link).
struct LinkHandlers {
    std::function<void(const QByteArray& chunk)> data;
    std::function<void(std::exception_ptr error)> error;
    std::function<void()> done;
};

// The byte pipe under a connection. A link is delivered connected by a link factory and owned by
// the connection that received it. Its owner may stop listening, close it or destroy it from
// inside any of its handlers.
class SocketLink {
public:
    virtual ~SocketLink() = default;

    // Starts delivering to `handlers`. Bytes that arrived before are delivered first, on a later
    // turn of the event loop, never inside this call.
    virtual void listen(LinkHandlers handlers) = 0;
    // Nothing is delivered any more.
    virtual void stopListening() = 0;

    // Queues bytes for sending without waiting for them to leave. Throws LinkError when the
    // link is already closed.
    virtual void add(const QByteArray& bytes) = 0;

    // Closes the link; completes once it is closed. Nothing is delivered any more.
    virtual QCoro::Task<void> close() = 0;
};

} // namespace tovik
