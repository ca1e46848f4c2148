#pragma once

#include "app/core/platform/credential_store.h"

namespace vexo {
class BinaryMessenger;
}

namespace tovik {

// The credential store of the running host, reached over the "vexo/secure_store" channel. A host
// without the plug-in fails every call with the missing-plug-in failure; a keyring that refuses
// fails with the plug-in's "store_failed" error.
class SecureStoreClient final : public CredentialStore {
public:
    explicit SecureStoreClient(vexo::BinaryMessenger& messenger);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    vexo::BinaryMessenger& _messenger;
};

} // namespace tovik
