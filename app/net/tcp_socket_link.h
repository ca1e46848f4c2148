#pragma once

#include "app/net/qt_socket_link.h"

#include <QString>

#include <memory>

class QTcpSocket;

namespace tovik {

// A plain TCP link, for the local development environment only.
class TcpSocketLink final : public QtSocketLink {
public:
    explicit TcpSocketLink(SocketPtr<QTcpSocket> socket);

    // The development gateway's address, a build setting (127.0.0.1:9000 unless configured).
    static QString defaultHost();
    static quint16 defaultPort();

    // Connects to the development gateway.
    static QCoro::Task<std::unique_ptr<SocketLink>> connect();
    // Connects to `host` and `port`. Fails with LinkError; nothing stays open.
    static QCoro::Task<std::unique_ptr<SocketLink>> connect(QString host, quint16 port);
};

} // namespace tovik
