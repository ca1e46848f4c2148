#pragma once

#include "app/core/platform/credential_store.h"

#include <QMap>

namespace tovik::test {

// A credential store in memory. `available = false` behaves like a machine with no keyring:
// every call fails. `locked = true` behaves like a keyring nobody unlocked: reads find nothing,
// writes and removals fail.
class MemoryCredentialStore final : public CredentialStore {
public:
    QMap<QString, QString> items;
    bool available = true;
    bool locked = false;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        requireAvailable();
        if (locked || !items.contains(key)) {
            co_return std::nullopt;
        }
        co_return items.value(key);
    }

    QCoro::Task<void> write(QString key, QString value) override {
        requireAvailable();
        requireUnlocked();
        items.insert(key, value);
        co_return;
    }

    QCoro::Task<void> remove(QString key) override {
        requireAvailable();
        requireUnlocked();
        items.remove(key);
        co_return;
    }

private:
    void requireAvailable() const {
        if (!available) {
            throw CredentialStoreUnavailable("store_failed: no keyring answers");
        }
    }
    void requireUnlocked() const {
        if (locked) {
            throw CredentialStoreUnavailable("store_failed: the keyring is locked");
        }
    }
};

} // namespace tovik::test
