/*
 * Opens a TLS connection and hands it over as a link once encryption is up. The trust settings go
 * onto the socket before the connection starts, because the handshake uses the configuration set
 * by then.
 */
#include "app/net/tls_socket_link.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace tovik {

TlsSocketLink::TlsSocketLink(SocketPtr<QSslSocket> socket)
    : QtSocketLink(SocketPtr<QAbstractSocket>(socket.release())) {}

QCoro::Task<std::unique_ptr<SocketLink>> TlsSocketLink::connect(QString address, quint16 port,
                                                                QString peerName,
                                                                QList<QSslCertificate> extraTrust) {
    SocketPtr<QSslSocket> socket(new QSslSocket);
    // This is a copy of the default configuration, so extra authorities apply to this socket
    // alone.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraTrust.isEmpty()) {
        config.addCaCertificates(extraTrust);
    }
    socket->setSslConfiguration(config);
    // The certificate is matched against the peer name, so the address may be a literal IP that
    // the certificate does not mention.
    socket->connectToHostEncrypted(address, port, peerName);

    SocketReady<QSslSocket> encrypted(*socket, &QSslSocket::encrypted, socket->isEncrypted());
    co_await encrypted;
    // Frames are small and each is written whole; don't hold them back to fill segments.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    co_return std::make_unique<TlsSocketLink>(std::move(socket));
}

} // namespace tovik
