/*
 * Turns the bytes of one accepted socket into request frames and writes reply frames back. Socket
 * signals drive it: arriving bytes join one buffer, frames are cut from it, and requests leave as
 * a signal to whoever owns the protocol. Shutdown runs on two flags: _closing stops reading and
 * sending at once, and _closed lets the closed signal fire a single time, whichever path gets
 * there first.
 */
#include "tools/gateway-sim/src/link.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <stdexcept>

namespace gwsim {

Link::Link(QTcpSocket* socket, QString connectionId, int number, QObject* parent)
    : QObject(parent), _socket(socket), _number(number) {
    socket->setParent(this);
    _identity.connectionId = std::move(connectionId);
    QObject::connect(socket, &QTcpSocket::readyRead, this, &Link::readIncoming);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &Link::markClosed);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError) {
                         // An error that leaves the socket connected does not end the link.
                         if (_socket && _socket->state() != QAbstractSocket::ConnectedState) {
                             markClosed();
                         }
                     });
    // Bytes that came in before the connections above were made may raise no new readyRead. The
    // call is queued so that the creator can connect to requestReceived before the first frame is
    // emitted.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &Link::readIncoming, Qt::QueuedConnection);
    }
}

bool Link::isTls() const {
    return qobject_cast<QSslSocket*>(_socket.data()) != nullptr;
}

void Link::readIncoming() {
    if (!_socket || _closing) {
        return;
    }
    _buffer.append(_socket->readAll());
    std::vector<WireFrame> frames;
    try {
        frames = cutFrames(_buffer);
    } catch (const std::runtime_error&) {
        // Not our protocol (or a torn stream): nothing sensible can follow on this link.
        close();
        return;
    }
    for (const WireFrame& frame : frames) {
        // A receiver of the previous frame may have closed the link; the rest of the batch is then
        // dropped.
        if (_closing) {
            return;
        }
        if (frame.type == WireFrame::request) {
            Q_EMIT requestReceived(this, frame);
        }
    }
}

void Link::send(const WireFrame& frame) {
    if (_socket && !_closing) {
        _socket->write(packFrame(frame));
    }
}

void Link::sendTornAndClose(const WireFrame& frame) {
    if (_socket && !_closing) {
        const QByteArray bytes = packFrame(frame);
        _socket->write(bytes.left(std::max<qsizetype>(1, bytes.size() / 2)));
        _socket->flush();
    }
    close();
}

void Link::close() {
    if (_closing) {
        return;
    }
    _closing = true;
    if (_socket) {
        _socket->disconnectFromHost();
        // With nothing left to write the socket can be unconnected already. If its disconnected
        // signal got here first, markClosed() does nothing the second time.
        if (_socket->state() == QAbstractSocket::UnconnectedState) {
            markClosed();
        }
    }
}

void Link::abort() {
    _closing = true;
    if (_socket) {
        _socket->abort();
    }
    markClosed();
}

void Link::markClosed() {
    if (!_closed) {
        _closed = true;
        _closing = true;
        Q_EMIT closed(this);
    }
}

} // namespace gwsim
