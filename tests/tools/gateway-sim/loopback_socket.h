#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>

namespace gwsim::test {

// A socket connected to 127.0.0.1:`port`; throws std::runtime_error when the connection fails.
std::unique_ptr<QTcpSocket> connectPlain(quint16 port);

// The same over TLS, trusting only the authority in `caPem` and verifying `peerName`.
std::unique_ptr<QTcpSocket> connectTls(quint16 port, const QByteArray& caPem,
                                       const QString& peerName);

} // namespace gwsim::test
