#pragma once

#include "native/vexo/secret_backend.h"

namespace orvane {

// The system keyring through QtKeychain (the Secret Service on Linux). There is no plain-text
// fallback: where no keyring answers, every operation fails.
class KeychainSecretBackend final : public SecretBackend {
public:
    // `service` names the items of this application in the keyring.
    explicit KeychainSecretBackend(QString service) : _service(std::move(service)) {}

    const QString& service() const { return _service; }

    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QByteArray& value, Done done) override;
    void remove(const QString& key, Done done) override;

private:
    QString _service;
};

} // namespace orvane
