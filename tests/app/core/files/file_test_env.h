#pragma once

// An account's file service against the gateway simulator on loopback: the simulator with its
// HTTPS file host, a signed-in user, the account database in a temporary data root, and the
// console lines the service printed.

#include "app/core/db/local_db.h"
#include "app/core/files/file_service.h"
#include "tests/app/net/sim_user.h"
#include "tests/support/temp_data_root.h"
#include "tools/gateway-sim/src/gateway_sim.h"
#include "vexo/src/core/emitter.h"

#include <QStringList>

#include <memory>

namespace tovik::test {

struct FileTestOptions {
    std::int64_t uploadPartSize = 64 * 1024;
    QString fileHostName = QStringLiteral("127.0.0.1");
};

class FileTestEnv {
public:
    explicit FileTestEnv(FileTestOptions options = {});
    ~FileTestEnv();

    gwsim::GatewaySim& sim() { return *_sim; }
    FileService& files() { return *_files; }
    db::LocalDb& db() { return *_db; }
    TovikClient& client() { return *_alice->client; }
    vexo::ValueEmitter<QString>& primaryHost() { return _primaryHost; }

    // The settings the service is made with; change them before `restart`.
    FileServiceSettings settings;
    QStringList console;

    // A new service over the same database and folders, as after a restart of the program.
    void restart();
    // A second account of the same device (its own database, the same file cache).
    std::unique_ptr<FileService> otherAccount();
    db::LocalDb& otherDb() { return *_bobDb; }

    // A file of `size` patterned bytes in a folder the program does not own.
    QString userFile(const QString& name, const QByteArray& bytes);
    QString cacheRoot() const;
    bool consoleHas(const QString& text) const;
    int consoleCount(const QString& text) const;

private:
    TempDataRoot _root;
    std::unique_ptr<gwsim::GatewaySim> _sim;
    std::unique_ptr<SimUser> _alice;
    std::unique_ptr<SimUser> _bob;
    std::unique_ptr<db::LocalDb> _db;
    std::unique_ptr<db::LocalDb> _bobDb;
    vexo::ValueEmitter<QString> _primaryHost{QStringLiteral("example.test")};
    std::unique_ptr<FileService> _files;
};

QByteArray patternedBytes(qsizetype size, int seed = 1);

} // namespace tovik::test
