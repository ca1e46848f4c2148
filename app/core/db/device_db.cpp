/*
 * Keeps device-wide state in device.db: one sign-in row, one server configuration row and a
 * key-value table of preferences. The writable open creates the tables when needed; the read-only
 * open passes a version gate and creates nothing. A sign-in is split, with uid and activation in
 * the database and the token in the credential store, so reading one normally needs both halves.
 * Retired accounts have no table of their own and are marked by prefixed keys among the
 * preferences.
 */
#include "app/core/db/device_db.h"

#include "app/core/db/local_db.h"
#include "app/core/platform/credential_store.h"
#include "app/core/platform/data_roots.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QDir>

#include <stdexcept>

namespace tovik::db {
namespace {

// Part of stored keys such as retired_account:42 and repeated as a literal in the GLOB of
// retiredAccounts, so both must change together, and rows already stored would no longer match.
const QString kRetiredPrefix = QStringLiteral("retired_account:");

std::int64_t nowMs() {
    return vexo::clock().now().toMSecsSinceEpoch();
}

QString devicePath(const QString& dataRoot) {
    return QDir(dataRoot).filePath(QStringLiteral("device.db"));
}

} // namespace

// The credential store is kept by reference and must outlive this object.
DeviceDb::DeviceDb(SqliteConnection db, bool readOnly, CredentialStore& credentials)
    : _db(std::move(db)), _readOnly(readOnly), _credentials(credentials) {}

QCoro::Task<std::unique_ptr<DeviceDb>> DeviceDb::open(CredentialStore& credentials) {
    co_return co_await openAt(appDataRoot(), credentials);
}

QCoro::Task<std::unique_ptr<DeviceDb>> DeviceDb::openAt(QString dataRoot,
                                                        CredentialStore& credentials) {
    auto db = SqliteConnection::open(devicePath(dataRoot), OpenMode::ReadWriteCreate);
    // The journal mode is recorded in the file and cannot change to WAL inside a transaction, so
    // it is set before ensureSchema; synchronous applies to this connection only.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<DeviceDb> device(new DeviceDb(std::move(db), false, credentials));
    device->ensureSchema();
    co_return device;
}

QCoro::Task<std::unique_ptr<DeviceDb>> DeviceDb::openReadOnly(CredentialStore& credentials,
                                                              std::optional<QString> dataRoot) {
    auto db =
        openReadOnlyGated(kDeviceSchemaVersion, devicePath(dataRoot ? *dataRoot : appDataRoot()));
    co_return std::unique_ptr<DeviceDb>(new DeviceDb(std::move(db), true, credentials));
}

void DeviceDb::ensureSchema() {
    // A file at this version or newer is left as it is. Below it, plain CREATE TABLE statements
    // run, which fail on tables that already exist, so raising the version calls for an upgrade
    // step here.
    if (_db.userVersion() >= kDeviceSchemaVersion) {
        return;
    }
    _db.transaction([this] {
        _db.exec(QStringLiteral("CREATE TABLE auth_state ("
                                " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                " uid INTEGER NOT NULL,"
                                " token TEXT NOT NULL,"
                                " activated INTEGER NOT NULL DEFAULT 0,"
                                " saved_at INTEGER NOT NULL DEFAULT 0)"));
        _db.exec(QStringLiteral("CREATE TABLE server_config ("
                                " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                " version INTEGER NOT NULL,"
                                " bytes BLOB NOT NULL,"
                                " saved_at INTEGER NOT NULL DEFAULT 0)"));
        _db.exec(QStringLiteral("CREATE TABLE local_prefs ("
                                " key TEXT PRIMARY KEY,"
                                " value TEXT NOT NULL)"));
        // Set in the same transaction as the tables, so a failed creation does not leave a file
        // that claims this version.
        _db.setUserVersion(kDeviceSchemaVersion);
    });
}

QCoro::Task<std::optional<AuthState>> DeviceDb::readAuth() {
    const auto rows =
        _db.query(QStringLiteral("SELECT uid, token, activated FROM auth_state WHERE id = 1"));
    if (rows.empty()) {
        co_return std::nullopt;
    }
    const auto& row = rows.front();
    AuthState state{row.integer(QStringLiteral("uid")), row.text(QStringLiteral("token")),
                    row.boolean(QStringLiteral("activated"))};
    if (!state.token.isEmpty()) {
        // A token left in the row by an older version moves to the credential store.
        if (!_readOnly) {
            // The store is written before the row is blanked, so a refused write leaves the token
            // where it was. A read-only connection returns the row's token without moving it.
            co_await _credentials.write(kAuthTokenKey, state.token);
            _db.execute(QStringLiteral("UPDATE auth_state SET token = '' WHERE id = 1"));
        }
        co_return state;
    }
    const auto token = co_await _credentials.read(kAuthTokenKey);
    // A row without a token is no usable sign-in, so callers see the same result as with no row.
    if (!token) {
        co_return std::nullopt;
    }
    state.token = *token;
    co_return state;
}

QCoro::Task<std::optional<AuthState>> DeviceDb::readStoredAuth() {
    const auto rows =
        _db.query(QStringLiteral("SELECT uid, activated FROM auth_state WHERE id = 1"));
    if (rows.empty()) {
        co_return std::nullopt;
    }
    const auto token = co_await _credentials.read(kAuthTokenKey);
    if (!token || token->isEmpty()) {
        co_return std::nullopt;
    }
    const auto& row = rows.front();
    co_return AuthState{row.integer(QStringLiteral("uid")), *token,
                        row.boolean(QStringLiteral("activated"))};
}

// Still gives the uid when the token is missing, a case in which readAuth returns nothing.
std::optional<std::int64_t> DeviceDb::savedAuthUid() {
    const auto rows = _db.query(QStringLiteral("SELECT uid FROM auth_state WHERE id = 1"));
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front().integer(QStringLiteral("uid"));
}

QCoro::Task<void> DeviceDb::writeAuth(std::int64_t uid, QString token, bool activated) {
    co_await _credentials.write(kAuthTokenKey, token);
    // The fixed id 1 makes this replace the previous sign-in, so the table holds at most one.
    _db.execute(
        QStringLiteral("INSERT OR REPLACE INTO auth_state (id, uid, token, activated, saved_at)"
                       " VALUES (1, ?, '', ?, ?)"),
        {uid, sqlBool(activated), nowMs()});
}

QCoro::Task<void> DeviceDb::clearAuth(std::optional<std::int64_t> retire) {
    // The row's deletion and the retired mark commit together, so neither happens alone. The token
    // goes last: if its removal throws, the missing row already means signed out to readAuth.
    _db.transaction([&] {
        _db.exec(QStringLiteral("DELETE FROM auth_state"));
        if (retire) {
            setLocalPref(kRetiredPrefix + QString::number(*retire), QStringLiteral("1"));
        }
    });
    co_await _credentials.remove(kAuthTokenKey);
}

std::optional<StoredServerConfig> DeviceDb::readServerConfig() {
    const auto rows =
        _db.query(QStringLiteral("SELECT bytes, version FROM server_config WHERE id = 1"));
    if (rows.empty()) {
        return std::nullopt;
    }
    return StoredServerConfig{rows.front().blob(QStringLiteral("bytes")),
                              rows.front().integer(QStringLiteral("version"))};
}

// Overwrites without comparing versions; refusing an older configuration is up to the caller.
void DeviceDb::writeServerConfig(const QByteArray& bytes, std::int64_t version) {
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO server_config (id, version, bytes, saved_at)"
                               " VALUES (1, ?, ?, ?)"),
                {version, bytes, nowMs()});
}

std::optional<QString> DeviceDb::getLocalPref(const QString& key) {
    const auto rows =
        _db.query(QStringLiteral("SELECT value FROM local_prefs WHERE key = ?"), {key});
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front().text(QStringLiteral("value"));
}

void DeviceDb::setLocalPref(const QString& key, const QString& value) {
    _db.execute(QStringLiteral("INSERT OR REPLACE INTO local_prefs (key, value) VALUES (?, ?)"),
                {key, value});
}

std::vector<std::int64_t> DeviceDb::retiredAccounts() {
    std::vector<std::int64_t> uids;
    // GLOB takes the underscore literally, where LIKE would treat it as a wildcard.
    const auto rows =
        _db.query(QStringLiteral("SELECT key FROM local_prefs WHERE key GLOB 'retired_account:*'"));
    for (const auto& row : rows) {
        const QString suffix = row.text(QStringLiteral("key")).mid(kRetiredPrefix.size());
        bool ok = false;
        const auto uid = suffix.toLongLong(&ok);
        // One malformed key fails the whole call instead of being skipped.
        if (!ok) {
            throw std::invalid_argument("FormatException: invalid retired account id: " +
                                        suffix.toStdString());
        }
        uids.push_back(uid);
    }
    return uids;
}

void DeviceDb::clearRetired(std::int64_t uid) {
    _db.execute(QStringLiteral("DELETE FROM local_prefs WHERE key = ?"),
                {kRetiredPrefix + QString::number(uid)});
}

} // namespace tovik::db
