#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QIODevice;
class QTcpSocket;
class QTimer;

namespace gwsim {

// How the body of an answer is framed on the wire.
enum class BodyShape {
    contentLength, // Content-Length, connection kept open
    chunked,       // Transfer-Encoding: chunked, connection kept open
    untilClose,    // no length at all: the body ends when the connection closes
    tornMidBody,   // Content-Length of the whole body, half of it, then the connection closes
};

// Writes one HTTP/1.1 answer onto a socket, streaming the body from a device a window at a time,
// so that a large file never sits whole in memory or in the socket's buffer. Lives as a child of
// the socket; `done` runs once, when the last byte is queued or the socket goes away first.
class ReplyWriter : public QObject {
    Q_OBJECT

public:
    struct Head {
        int status = 200;
        QByteArray contentType;
    };

    // `bytesPerSecond` above 0 paces the body (a slow host), else it goes as fast as the socket
    // takes it.
    static void start(QTcpSocket* socket, Head head, std::unique_ptr<QIODevice> body,
                      qint64 bodySize, BodyShape shape, std::function<void()> done,
                      qint64 bytesPerSecond = 0);
    ~ReplyWriter() override;

    static QByteArray reasonPhrase(int status);

private:
    ReplyWriter(QTcpSocket* socket, std::unique_ptr<QIODevice> body, qint64 bodySize,
                BodyShape shape, std::function<void()> done);
    void writeHead(const Head& head);
    void pump();
    void finish();
    qint64 pendingBytes() const;
    // How much of the body may go out now.
    qint64 allowance() const;
    void startPacing(qint64 bytesPerSecond);

    QPointer<QTcpSocket> _socket;
    std::unique_ptr<QIODevice> _body;
    qint64 _bodySize = 0;
    qint64 _limit = 0;
    qint64 _sent = 0;
    BodyShape _shape;
    std::function<void()> _done;
    bool _finished = false;
    // Paced: the bytes granted so far, a tick's worth every tick.
    QTimer* _pace = nullptr;
    qint64 _granted = 0;
    qint64 _perTick = 0;
};

} // namespace gwsim
