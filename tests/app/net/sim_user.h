#pragma once

#include "app/net/client.h"
#include "app/net/concurrent_transport.h"
#include "app/net/connection.h"
#include "app/net/notif_handler.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tovik::test {

// One user of the simulator signed in over plain TCP: a connection, its gate and client, and
// the handlers of what the service pushes to it.
struct SimUser {
    NotifHandler notifications;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<ConcurrentTransport> gate;
    std::unique_ptr<TovikClient> client;
    std::int64_t uid = 0;

    SimUser(quint16 port, const QString& username, const QString& password);
};

} // namespace tovik::test
