#pragma once

#include "app/net/connection.h"
#include "app/net/notif_handler.h"

#include <memory>
#include <utility>

namespace tovik {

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
