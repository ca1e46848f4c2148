#pragma once

#include "app/net/qt_socket_link.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <memory>

class QSslSocket;

namespace tovik {

// The production link: TCP, then TLS with the gateway's peer name as the server name. The
// gateway's certificate is verified against the system's trust store and that name.
class TlsSocketLink final : public QtSocketLink {
public:
    explicit TlsSocketLink(SocketPtr<QSslSocket> socket);

    // Connects to `address` (a host name or literal address) and `port`, then completes the TLS
    // handshake for `peerName`. Fails with LinkError when either step fails; nothing stays open.
    // `extraTrust` adds certificate authorities to the system's (test builds only); it never
    // weakens verification.
    static QCoro::Task<std::unique_ptr<SocketLink>> connect(QString address, quint16 port,
                                                            QString peerName,
                                                            QList<QSslCertificate> extraTrust = {});
};

} // namespace tovik
