/*
 * Keeps the server configuration in memory and in the device database, and tells callers which
 * hosts to try. `load` builds the service from the stored row or, failing that, from the packaged
 * asset; later configurations enter through `apply`, directly or decrypted by `applyEncrypted`.
 * The database holds the decrypted bytes, so reading the row back needs no cipher.
 */
#include "app/core/config/server_config_service.h"

#include "app/core/config/config_key.h"
#include "app/core/config/daily_host.h"
#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/device_db.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QFile>

#include <cstdio>
#include <stdexcept>

namespace tovik {

ConfigCipher::ConfigCipher(QByteArray key, QByteArray iv)
    : _key(std::move(key)), _iv(std::move(iv)) {}

// The service keeps only a reference to its cipher, so the default one is a static that lives on
// after this call.
const ConfigCipher& ConfigCipher::builtin() {
    static const ConfigCipher cipher(QByteArray::fromHex(kBuiltinConfigKeyHex),
                                     QByteArray::fromHex(kBuiltinConfigIvHex));
    return cipher;
}

QByteArray ConfigCipher::process(const QByteArray& bytes) const {
    // A new stream for each call restarts the counter, so calls do not depend on one another.
    crypto::CtrCipher cipher(_key, _iv);
    return cipher.transform(bytes);
}

std::unique_ptr<ServerConfigService> ServerConfigService::load(db::DeviceDb& device,
                                                               const QByteArray& packagedAsset,
                                                               const ConfigCipher& cipher) {
    if (const auto stored = device.readServerConfig()) {
        try {
            auto config = proto::ServerConfig::fromBytes(proto::Bytes(stored->bytes));
            return std::make_unique<ServerConfigService>(device, std::move(config), cipher);
        } catch (const std::exception& e) {
            // A row that does not decode is not fatal: control falls through to the asset, which
            // overwrites it.
            std::fprintf(stderr,
                         "[config] persisted row undecodable, re-seeding from bundled asset: %s\n",
                         e.what());
        }
    }
    const QByteArray plain = cipher.process(packagedAsset);
    // An asset that does not decode throws out of `load` before anything is stored.
    auto config = proto::ServerConfig::fromBytes(proto::Bytes(plain));
    device.writeServerConfig(plain, config.version());
    return std::make_unique<ServerConfigService>(device, std::move(config), cipher);
}

// `_config` is declared before `_primaryHost`, and the last initializer relies on that: it reads
// the member, not the moved-from parameter.
ServerConfigService::ServerConfigService(db::DeviceDb& device, proto::ServerConfig config,
                                         const ConfigCipher& cipher)
    : _device(device)
    , _cipher(cipher)
    , _config(std::move(config))
    , _primaryHost(primaryOf(_config)) {}

QString ServerConfigService::primaryOf(const proto::ServerConfig& config) {
    return config.hosts().isEmpty() ? QString() : config.hosts().front();
}

bool ServerConfigService::apply(const proto::ServerConfig& config) {
    // An equal version is refused too: at version 7, another 7 changes nothing and 8 is taken.
    if (_config.version() >= config.version()) {
        return false;
    }
    // A configuration without gateways, or without any host to refresh from, would leave the
    // client unable to connect until a full reset.
    if (config.gateways().empty() ||
        (config.hosts().isEmpty() && config.dailyHostSeed().isEmpty())) {
        return false;
    }
    _config = config;
    _device.writeServerConfig(_config.toBytes(), _config.version());
    // Announced last, so listeners find the new configuration in place and written.
    _primaryHost.setValue(primaryOf(_config));
    return true;
}

bool ServerConfigService::applyEncrypted(const QByteArray& encrypted) {
    return apply(proto::ServerConfig::fromBytes(proto::Bytes(_cipher.process(encrypted))));
}

std::vector<proto::ServerConfigServer> ServerConfigService::gateways() const {
    return _config.gateways();
}

int ServerConfigService::hostAttemptCount() const {
    return static_cast<int>(_config.hosts().size()) + (_config.dailyHostSeed().isEmpty() ? 0 : 1);
}

QString ServerConfigService::pickHostSuffix(int attempt) const {
    const QStringList& hosts = _config.hosts();
    if (attempt >= 0 && attempt < hosts.size()) {
        return hosts.at(attempt);
    }
    // With two hosts and a seed there are 3 attempts: 0 and 1 return the hosts, 2 the daily host.
    // If the seed gives no name, attempt 2 returns the first host again.
    if (const auto daily = dailyHostnameFromHexSeed(_config.dailyHostSeed(), vexo::clock().now())) {
        return *daily;
    }
    if (!hosts.isEmpty()) {
        return hosts.front();
    }
    throw std::logic_error("ServerConfigService: no hosts configured and no daily-host seed");
}

QByteArray packagedServerConfig() {
    QFile asset(QStringLiteral(":/assets/server_config.bin"));
    if (!asset.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the packaged server configuration is missing");
    }
    return asset.readAll();
}

} // namespace tovik
