#pragma once

#include "app/core/db/sqlite.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {
class CredentialStore;
}

namespace tovik::db {

// The saved sign-in as callers see it. The token itself lives in the credential store.
struct AuthState {
    std::int64_t uid = 0;
    QString token;
    bool activated = false;

    bool operator==(const AuthState&) const = default;
};

struct StoredServerConfig {
    QByteArray bytes;
    std::int64_t version = 0;
};

// The device-wide database: the saved sign-in, the accepted server configuration and the local
// preferences. Opened once at start-up and kept open.
class DeviceDb {
public:
    static QCoro::Task<std::unique_ptr<DeviceDb>> open(CredentialStore& credentials);
    static QCoro::Task<std::unique_ptr<DeviceDb>> openAt(QString dataRoot,
                                                         CredentialStore& credentials);
    static QCoro::Task<std::unique_ptr<DeviceDb>>
    openReadOnly(CredentialStore& credentials, std::optional<QString> dataRoot = {});

    void close() { _db.close(); }
    bool isReadOnly() const { return _readOnly; }

    QCoro::Task<std::optional<AuthState>> readAuth();
    // The saved sign-in with its token from the credential store alone. A token an older version
    // left in the row is not read: only the read-write open may move it to the store.
    QCoro::Task<std::optional<AuthState>> readStoredAuth();
    // The account of the saved sign-in, read without the credential store.
    std::optional<std::int64_t> savedAuthUid();
    // Stores the token first; when the credential store refuses, the row is not written.
    QCoro::Task<void> writeAuth(std::int64_t uid, QString token, bool activated);
    QCoro::Task<void> clearAuth(std::optional<std::int64_t> retire = std::nullopt);

    std::optional<StoredServerConfig> readServerConfig();
    void writeServerConfig(const QByteArray& bytes, std::int64_t version);

    std::optional<QString> getLocalPref(const QString& key);
    void setLocalPref(const QString& key, const QString& value);

    std::vector<std::int64_t> retiredAccounts();
    void clearRetired(std::int64_t uid);

    SqliteConnection& connection() { return _db; }

private:
    DeviceDb(SqliteConnection db, bool readOnly, CredentialStore& credentials);
    void ensureSchema();

    SqliteConnection _db;
    bool _readOnly;
    CredentialStore& _credentials;
};

} // namespace tovik::db
