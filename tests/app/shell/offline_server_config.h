#pragma once

#include "app/core/db/device_db.h"
#include "app/core/platform/data_roots.h"
#include "shared/proto/messages/common_data.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/run_task.h"

#include <QString>

#include <vector>

namespace tovik::test {

// Stores a server configuration in the device database of `dataRoot` whose gateway is on
// loopback and which names no configuration host, so that a boot in the production
// environment (which refreshes the configuration right after it) reaches nothing beyond this
// machine. The stored configuration takes precedence over the packaged one.
inline void storeOfflineServerConfig(const QString& dataRoot, quint16 gatewayPort = 9) {
    MemoryCredentialStore keyring;
    auto device = runTask(db::DeviceDb::openAt(dataRoot, keyring));
    std::vector<proto::ServerConfigServer> gateways{proto::ServerConfigServer(
        proto::ServerConfigServer::Fields{.address = QStringLiteral("127.0.0.1"),
                                          .port = gatewayPort,
                                          .peername = QStringLiteral("localhost")})};
    const proto::ServerConfig config(proto::ServerConfig::Fields{
        .version = 1, .hosts = {}, .dailyHostSeed = {}, .gateways = std::move(gateways)});
    device->writeServerConfig(config.toBytes(), config.version());
    device->close();
}

// The same, for the data root of the running tests, while constructing (a fixture member).
struct OfflineServerConfig {
    OfflineServerConfig() { storeOfflineServerConfig(appDataRoot()); }
};

} // namespace tovik::test
