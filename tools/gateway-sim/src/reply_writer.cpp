/*
 * Sends one HTTP answer: the head at once, then the body in pieces as the socket drains. start()
 * makes the writer a child of the socket and pumps once; after that the socket's written signals,
 * and a timer for a paced body, call pump() again. Each round reads only while body is left, the
 * backlog is below the window and the pace allows it. finish() reports completion and schedules
 * deletion; if the socket is destroyed first, the destructor reports instead.
 */
#include "tools/gateway-sim/src/reply_writer.h"

#include <QIODevice>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace gwsim {

namespace {

// Bytes read from the body at once, and how much may wait in the socket before the next read.
constexpr qint64 kChunk = 64 * 1024;
// Tested before each read, so the backlog can pass it by about one chunk.
constexpr qint64 kWindow = 1024 * 1024;
// A paced body goes out in steps this far apart.
constexpr int kPaceTickMs = 50;

} // namespace

void ReplyWriter::start(QTcpSocket* socket, Head head, std::unique_ptr<QIODevice> body,
                        qint64 bodySize, BodyShape shape, std::function<void()> done,
                        qint64 bytesPerSecond) {
    auto* writer = new ReplyWriter(socket, std::move(body), bodySize, shape, std::move(done));
    writer->writeHead(head);
    // Pacing must be set up before the first pump: without the timer allowance() is unlimited and
    // a whole window would go out at once.
    if (bytesPerSecond > 0) {
        writer->startPacing(bytesPerSecond);
    }
    // For an empty or small body this call may already finish the answer, so `done` can run before
    // start() returns.
    writer->pump();
}

void ReplyWriter::startPacing(qint64 bytesPerSecond) {
    // At 100000 bytes a second a tick grants 5000 bytes. At 10 the division gives 0, and the floor
    // of 1 keeps the body moving.
    _perTick = std::max<qint64>(1, bytesPerSecond * kPaceTickMs / 1000);
    _granted = _perTick;
    _pace = new QTimer(this);
    _pace->setInterval(kPaceTickMs);
    connect(_pace, &QTimer::timeout, this, [this] {
        _granted += _perTick;
        pump();
    });
    _pace->start();
}

// Grants pile up while the socket is backed up, so a paced body catches up afterwards.
qint64 ReplyWriter::allowance() const {
    return _pace ? _granted - _sent : std::numeric_limits<qint64>::max();
}

ReplyWriter::ReplyWriter(QTcpSocket* socket, std::unique_ptr<QIODevice> body, qint64 bodySize,
                         BodyShape shape, std::function<void()> done)
    : QObject(socket)
    , _socket(socket)
    , _body(std::move(body))
    , _bodySize(bodySize)
    , _limit(shape == BodyShape::tornMidBody ? bodySize / 2 : bodySize)
    , _shape(shape)
    , _done(std::move(done)) {
    connect(socket, &QIODevice::bytesWritten, this, &ReplyWriter::pump);
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        // pendingBytes() also counts encrypted bytes, so their draining has to wake the pump too.
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &ReplyWriter::pump);
    }
}

ReplyWriter::~ReplyWriter() {
    if (!_finished && _done) {
        _done();
    }
}

QByteArray ReplyWriter::reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status " + QByteArray::number(status);
    }
}

void ReplyWriter::writeHead(const Head& head) {
    QByteArray text =
        "HTTP/1.1 " + QByteArray::number(head.status) + ' ' + reasonPhrase(head.status) + "\r\n";
    if (!head.contentType.isEmpty()) {
        text += "Content-Type: " + head.contentType + "\r\n";
    }
    switch (_shape) {
    case BodyShape::contentLength:
    case BodyShape::tornMidBody:
        // The full size is announced even for a torn body: of 1000 bytes promised, _limit lets 500
        // out.
        text += "Content-Length: " + QByteArray::number(_bodySize) + "\r\n";
        break;
    case BodyShape::chunked:
        text += "Transfer-Encoding: chunked\r\n";
        break;
    case BodyShape::untilClose:
        text += "Connection: close\r\n";
        break;
    }
    text += "\r\n";
    _socket->write(text);
}

qint64 ReplyWriter::pendingBytes() const {
    qint64 pending = _socket->bytesToWrite();
    if (auto* tls = qobject_cast<QSslSocket*>(_socket.data())) {
        pending += tls->encryptedBytesToWrite();
    }
    return pending;
}

void ReplyWriter::pump() {
    if (_finished || !_socket) {
        return;
    }
    while (_sent < _limit && pendingBytes() < kWindow && allowance() > 0) {
        // The smallest of the three bounds wins, so a device longer than bodySize is never read
        // past _limit.
        const QByteArray bytes = _body->read(std::min({kChunk, _limit - _sent, allowance()}));
        if (bytes.isEmpty()) {
            // The body is shorter than announced: the client sees a cut answer.
            _socket->abort();
            finish();
            return;
        }
        if (_shape == BodyShape::chunked) {
            // The chunk size is in hexadecimal: a full 65536-byte read is announced as 10000.
            _socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        } else {
            _socket->write(bytes);
        }
        _sent += bytes.size();
    }
    if (_sent < _limit) {
        return;
    }
    if (_shape == BodyShape::chunked) {
        _socket->write("0\r\n\r\n");
    }
    if (_shape == BodyShape::untilClose || _shape == BodyShape::tornMidBody) {
        // Bytes already queued are still sent before the connection closes.
        _socket->disconnectFromHost();
    }
    finish();
}

void ReplyWriter::finish() {
    _finished = true;
    if (_pace) {
        _pace->stop();
    }
    if (_done) {
        // Emptied before the call, so that neither re-entry nor the destructor can run the
        // callback twice.
        auto done = std::move(_done);
        _done = nullptr;
        done();
    }
    // Deletion is deferred because this runs inside pump(), often from a signal of the socket or
    // timer.
    deleteLater();
}

} // namespace gwsim
