#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace tovik {

// The credential store cannot be reached or refuses (no Secret Service on the session bus, a
// locked or broken keyring, a host without the plug-in). Secrets then stay in memory only:
// there is no plain-text fallback.
class CredentialStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure credential store, holding secrets such as the login token by key.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Every call fails with CredentialStoreUnavailable when the store cannot be used.

    // The stored text, or nothing when no item exists.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Creates or replaces the item; fails when the store refuses.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the item; an item that does not exist counts as removed.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

inline const QString kAuthTokenKey = QStringLiteral("auth_token");

} // namespace tovik
