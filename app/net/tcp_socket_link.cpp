/*
 * Opens an unencrypted TCP connection and hands it over as a connected link. The socket stays with
 * a local owner until the connection is up and only then moves into the link object, so a failed
 * attempt never yields a link.
 */
#include "app/net/tcp_socket_link.h"

#include <QTcpSocket>

#ifndef TOVIK_LOCAL_GATEWAY_HOST
#define TOVIK_LOCAL_GATEWAY_HOST "127.0.0.1"
#endif
#ifndef TOVIK_LOCAL_GATEWAY_PORT
#define TOVIK_LOCAL_GATEWAY_PORT 9000
#endif

namespace tovik {

// One owner releases the socket as the other, typed for the base class, takes it, so it has a
// single owner throughout.
TcpSocketLink::TcpSocketLink(SocketPtr<QTcpSocket> socket)
    : QtSocketLink(SocketPtr<QAbstractSocket>(socket.release())) {}

QString TcpSocketLink::defaultHost() {
    return QStringLiteral(TOVIK_LOCAL_GATEWAY_HOST);
}

quint16 TcpSocketLink::defaultPort() {
    return TOVIK_LOCAL_GATEWAY_PORT;
}

QCoro::Task<std::unique_ptr<SocketLink>> TcpSocketLink::connect() {
    return connect(defaultHost(), defaultPort());
}

QCoro::Task<std::unique_ptr<SocketLink>> TcpSocketLink::connect(QString host, quint16 port) {
    SocketPtr<QTcpSocket> socket(new QTcpSocket);
    socket->connectToHost(host, port);

    SocketReady<QTcpSocket> connected(*socket, &QTcpSocket::connected,
                                      socket->state() == QAbstractSocket::ConnectedState);
    co_await connected;
    // Frames are small and each is written whole; don't hold them back to fill segments.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    co_return std::make_unique<TcpSocketLink>(std::move(socket));
}

} // namespace tovik
