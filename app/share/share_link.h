#pragma once

// The share's own gateway link: a private connection, request gate and client that live as long
// as the share needs them and never reconnect by themselves.

#include "app/core/db/device_db.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/connection.h"

#include <QList>
#include <QSslCertificate>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovik {

class SocketLink;
class TovikClient;

// One authenticated link. Once it leaves the connected phase it marks itself lost and closes;
// a lost link is never used again.
class ShareLink {
public:
    virtual ~ShareLink() = default;

    virtual TovikClient& client() = 0;
    // Stops watching the connection and closes it for good.
    virtual QCoro::Task<void> close() = 0;
    virtual bool lost() const = 0;
};

// Makes links from the stored sign-in and a server configuration.
class ShareConnector {
public:
    virtual ~ShareConnector() = default;

    // Fails with the last error met when no gateway could be opened or the handshake failed.
    virtual QCoro::Task<std::unique_ptr<ShareLink>> connect(db::AuthState signIn,
                                                            proto::ServerConfig config) = 0;
};

// Opens a socket to one gateway of the configuration.
using GatewayDialer =
    std::function<QCoro::Task<std::unique_ptr<SocketLink>>(proto::ServerConfigServer gateway)>;

// Tries the configured gateways in turn, then sends CONNECT and AUTH and opens the request gate.
class GatewayShareConnector final : public ShareConnector {
public:
    explicit GatewayShareConnector(GatewayDialer dialer) : _dialer(std::move(dialer)) {}

    // TLS with the gateway's peer name; `extraTrust` adds authorities (test builds only).
    static std::unique_ptr<GatewayShareConnector> tls(QList<QSslCertificate> extraTrust = {});
    // Plain TCP to each gateway's address and port: the local development environment.
    static std::unique_ptr<GatewayShareConnector> tcp();

    QCoro::Task<std::unique_ptr<ShareLink>> connect(db::AuthState signIn,
                                                    proto::ServerConfig config) override;

    // The device description the share sends in CONNECT (the same wire identity as the program).
    static proto::ConnectReq connectRequest(std::int64_t serverConfigVersion);

private:
    GatewayDialer _dialer;
};

} // namespace tovik
