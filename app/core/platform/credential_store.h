#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tovik {

// The platform's secure credential store, holding secrets such as the login token by key.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored text, or nothing when no item exists.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Creates or replaces the item; fails when the store refuses.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the item; an item that does not exist counts as removed.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

inline const QString kAuthTokenKey = QStringLiteral("auth_token");

} // namespace tovik
