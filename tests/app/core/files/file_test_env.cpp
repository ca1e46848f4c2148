/*
 * Builds the world that the file tests run in: a simulator with its file host, a signed-in first
 * user, a database and a file service under a temporary root. Signing in gives the uid, the uid
 * opens the database, and client, database and settings together make the service. A restart swaps
 * the client and the service but keeps the database, and a second account can be added on request.
 * The patterned bytes give the tests content that they can make again.
 */
#include "tests/app/core/files/file_test_env.h"

#include "app/net/tcp_socket_link.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/connection.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>

namespace tovik::test {

FileTestEnv::FileTestEnv(FileTestOptions options) {
    _sim = gwsim::GatewaySim::start(gwsim::GatewaySim::Options{
        .tlsPort = std::nullopt,
        .seedFile = QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"),
        .tlsHostNames = {QStringLiteral("localhost"), options.fileHostName},
        .passwordIterations = 1000,
        .httpPort = std::nullopt,
        .httpsPort = 0,
        .fileHostName = options.fileHostName,
        .uploadPartSize = options.uploadPartSize});
    _alice = std::make_unique<SimUser>(_sim->tcpPort(), QStringLiteral("alice"),
                                       QStringLiteral("alice123"));
    _db = runTask(db::LocalDb::openAt(_root.dataHome(), _alice->uid));
    // The simulator signs its own certificates, so its authority has to be trusted explicitly, and
    // host lookups are sent to the simulator as well. These settings are kept, because every later
    // service is made from them.
    settings.http.extraCaCertificates = QSslCertificate::fromData(_sim->caCertificatePem());
    settings.dohHost = QStringLiteral("127.0.0.1:%1").arg(_sim->httpsPort());
    // The callback holds `this`, so the environment must stay in place while a service lives.
    settings.console = [this](const QString& line) { console << line; };
    _files = std::make_unique<FileService>(*_alice->client, *_db, _primaryHost, settings);
}

FileTestEnv::~FileTestEnv() {
    // The service goes first, while the client and the database it was built on still exist.
    _files.reset();
}

void FileTestEnv::restart() {
    // The old service has to go before its client is replaced on the next line.
    _files.reset();
    // A new program signs in again on a link of its own.
    _alice = std::make_unique<SimUser>(_sim->tcpPort(), QStringLiteral("alice"),
                                       QStringLiteral("alice123"));
    _files = std::make_unique<FileService>(*_alice->client, *_db, _primaryHost, settings);
}

std::unique_ptr<FileService> FileTestEnv::otherAccount() {
    // The second user signs in once and keeps one database, so services from repeated calls see
    // the same rows. The caller owns the service and must destroy it before the environment.
    if (!_bob) {
        _bob = std::make_unique<SimUser>(_sim->tcpPort(), QStringLiteral("bob"),
                                         QStringLiteral("bob12345"));
        _bobDb = runTask(db::LocalDb::openAt(_root.dataHome(), _bob->uid));
    }
    return std::make_unique<FileService>(*_bob->client, *_bobDb, _primaryHost, settings);
}

QString FileTestEnv::userFile(const QString& name, const QByteArray& bytes) {
    const QString folder = QDir(_root.path()).filePath(QStringLiteral("home/Documents"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    // The file is flushed and closed as `file` leaves scope, so the caller can read it at once.
    return path;
}

QString FileTestEnv::cacheRoot() const {
    return QDir(_root.path()).filePath(QStringLiteral("home/Downloads/Velmo"));
}

bool FileTestEnv::consoleHas(const QString& text) const {
    return consoleCount(text) > 0;
}

int FileTestEnv::consoleCount(const QString& text) const {
    int count = 0;
    for (const QString& line : console) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

QByteArray patternedBytes(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The xorshift steps below would stay at zero for ever if they began there. The small seeds
    // used here never bring the sum to zero; that would take 1,831,433,054.
    std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(seed);
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

} // namespace tovik::test
