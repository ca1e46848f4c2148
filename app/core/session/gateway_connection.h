#pragma once

#include "app/net/connection.h"
#include "app/net/notif_handler.h"
#include "app/net/socket_link.h"
#include "shared/proto/messages/common_data.h"

#include <memory>
#include <utility>

namespace tovik {

// The configuration carries the port as a 32-bit number; one outside the range of TCP ports is a
// bad configuration of that gateway, never a port of some other service after narrowing.
inline quint16 gatewayPort(const proto::ServerConfigServer& gateway) {
    const auto port = gateway.port();
    if (port < 1 || port > 65535) {
        throw LinkError(QStringLiteral("bad configuration: gateway %1 has port %2, outside 1-65535")
                            .arg(gateway.address())
                            .arg(port));
    }
    return static_cast<quint16>(port);
}

// The connection of one account graph together with the notification table it delivers to.
// The table is declared first so that it outlives the connection that refers to it.
class GatewayConnection {
public:
    explicit GatewayConnection(LinkFactory linkFactory)
        : _notifications(std::make_unique<NotifHandler>())
        , _connection(std::make_unique<Connection>(std::move(linkFactory), *_notifications)) {}

    Connection& connection() { return *_connection; }
    NotifHandler& notifications() { return *_notifications; }

private:
    std::unique_ptr<NotifHandler> _notifications;
    std::unique_ptr<Connection> _connection;
};

} // namespace tovik
