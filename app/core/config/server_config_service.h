#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace tovik {

namespace db {
class DeviceDb;
}

// AES-256-CTR under the built-in configuration key and initial counter block; the same call
// encrypts and decrypts, always from the initial counter block.
class ConfigCipher {
public:
    ConfigCipher(QByteArray key, QByteArray iv);
    // The key and IV this build was configured with (never logged).
    static const ConfigCipher& builtin();

    QByteArray process(const QByteArray& bytes) const;

private:
    QByteArray _key;
    QByteArray _iv;
};

// The server configuration of the whole process: where the gateways are, the hosts of the
// configuration endpoint and of files, and the daily host seed. Only ever moves forward by
// version; the device database keeps the current one.
class ServerConfigService {
public:
    // The stored configuration, else the packaged one (which is then stored).
    static std::unique_ptr<ServerConfigService>
    load(db::DeviceDb& device, const QByteArray& packagedAsset,
         const ConfigCipher& cipher = ConfigCipher::builtin());
    ServerConfigService(db::DeviceDb& device, proto::ServerConfig config,
                        const ConfigCipher& cipher = ConfigCipher::builtin());

    const proto::ServerConfig& config() const { return _config; }
    const ConfigCipher& cipher() const { return _cipher; }
    vexo::ValueEmitter<QString>& primaryHost() { return _primaryHost; }

    // Takes a configuration of a higher version; true when taken.
    bool apply(const proto::ServerConfig& config);
    // Decrypts, decodes and applies; decoding errors are thrown.
    bool applyEncrypted(const QByteArray& encrypted);

    std::vector<proto::ServerConfigServer> gateways() const;
    int hostAttemptCount() const;
    // The host suffix of the i-th attempt of a walk over hostAttemptCount() attempts.
    QString pickHostSuffix(int attempt) const;

private:
    static QString primaryOf(const proto::ServerConfig& config);

    db::DeviceDb& _device;
    const ConfigCipher& _cipher;
    proto::ServerConfig _config;
    vexo::ValueEmitter<QString> _primaryHost;
};

// The packaged encrypted configuration compiled into the application.
QByteArray packagedServerConfig();

} // namespace tovik
