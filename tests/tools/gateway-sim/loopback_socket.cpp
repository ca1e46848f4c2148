/*
 * Opens blocking connections to the local machine: a function returns once its socket is ready for
 * data, for TLS after the handshake, and otherwise throws with the socket's error text.
 */
#include "tests/tools/gateway-sim/loopback_socket.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <stdexcept>

namespace gwsim::test {

std::unique_ptr<QTcpSocket> connectPlain(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000)) {
        throw std::runtime_error("cannot connect: " + socket->errorString().toStdString());
    }
    return socket;
}

std::unique_ptr<QTcpSocket> connectTls(quint16 port, const QByteArray& caPem,
                                       const QString& peerName) {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities instead of adding to them.
    configuration.setCaCertificates(QSslCertificate::fromData(caPem, QSsl::Pem));
    socket->setSslConfiguration(configuration);
    // Connects by address, so the name to check the certificate against is passed separately.
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, peerName);
    if (!socket->waitForEncrypted(10000)) {
        throw std::runtime_error("TLS failed: " + socket->errorString().toStdString());
    }
    return socket;
}

} // namespace gwsim::test
