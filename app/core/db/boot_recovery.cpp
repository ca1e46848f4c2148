/*
 * Counts failed account starts in a small text file and, at the third, wipes the account databases
 * and the saved sign-in. handleAccountBootFailure drives this: it raises the count, and once the
 * limit is reached clears it, runs resetAccountData and asks for another start. resetDeviceState
 * goes further and also removes device.db. Cleanup steps catch their errors one by one and print
 * them to stderr, so a step that fails does not keep the next from running.
 */
#include "app/core/db/boot_recovery.h"

#include "app/core/db/account_db_file.h"
#include "app/core/db/sqlite.h"
#include "app/core/platform/credential_store.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <set>

namespace tovik {
namespace {

void printRecovery(const QString& line) {
    std::fprintf(stderr, "[boot-recovery] %s\n", qPrintable(line));
}

QString isoLocalTime(const QDateTime& time) {
    // Milliseconds always; the clock has no finer resolution to show.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A missing file counts as deleted; only a removal that fails throws, naming the file without its
// folder.
void deleteIfExists(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw std::runtime_error("cannot delete " + QFileInfo(path).fileName().toStdString());
    }
}

} // namespace

QString describeException(const std::exception_ptr& error) {
    return error ? vexo::errorText(error) : QStringLiteral("unknown error");
}

// The base class is initialized before the members, so the message is built from the error before
// it is moved away.
AccountBootFailure::AccountBootFailure(std::exception_ptr error, QString stackTrace)
    : std::runtime_error("AccountBootFailure: " + describeException(error).toStdString())
    , _error(std::move(error))
    , _stackTrace(std::move(stackTrace)) {}

// The credential store is held by reference and must outlive this object.
BootRecovery::BootRecovery(QString dataRoot, CredentialStore& credentials)
    : _dataRoot(std::move(dataRoot)), _credentials(credentials) {}

QString BootRecovery::strikesPath() const {
    return QDir(_dataRoot).filePath(QStringLiteral("boot_strikes"));
}

QString BootRecovery::errorLogPath() const {
    return QDir(_dataRoot).filePath(QStringLiteral("boot_error.log"));
}

QCoro::Task<bool> BootRecovery::handleAccountBootFailure() {
    // With "2" in the file the bump returns 3 and the reset runs; 1 and 2 only report false. A
    // failed bump returns 0, so a count that cannot be kept never leads to a wipe.
    if (bumpBootStrikes() < 3) {
        co_return false;
    }
    // Cleared before the reset, so the next failure counts as strike one again instead of wiping
    // at once.
    clearBootStrikes();
    co_await resetAccountData();
    co_return true;
}

int BootRecovery::bumpBootStrikes() {
    try {
        int strikes = 0;
        QFile file(strikesPath());
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error(file.errorString().toStdString());
            }
            bool ok = false;
            strikes = QString::fromUtf8(file.readAll()).trimmed().toInt(&ok);
            // Text that is not a number counts as no strikes, so this failure becomes the first.
            if (!ok) {
                strikes = 0;
            }
            file.close();
        }
        ++strikes;
        // QSaveFile writes to a temporary file and replaces the old one on commit, so an
        // interrupted write leaves the previous count in place.
        QSaveFile out(strikesPath());
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(strikes)) < 0 ||
            !out.commit()) {
            throw std::runtime_error(out.errorString().toStdString());
        }
        return strikes;
    } catch (const std::exception& e) {
        printRecovery(QStringLiteral("strike bump failed: ") + QString::fromUtf8(e.what()));
        return 0;
    }
}

void BootRecovery::clearBootStrikes() {
    try {
        deleteIfExists(strikesPath());
    } catch (const std::exception& e) {
        printRecovery(QStringLiteral("strike clear failed: ") + QString::fromUtf8(e.what()));
    }
}

void BootRecovery::persistBootError(const QString& error, const QString& stackTrace) {
    const QString content = isoLocalTime(vexo::clock().now()) + QLatin1Char('\n') + error +
                            QLatin1Char('\n') + stackTrace + QLatin1Char('\n');
    // Each successful call replaces the log, so it holds the latest error only.
    QSaveFile out(errorLogPath());
    if (!out.open(QIODevice::WriteOnly) || out.write(content.toUtf8()) < 0 || !out.commit()) {
        printRecovery(QStringLiteral("persist failed: ") + out.errorString());
    }
}

void BootRecovery::deleteAccountFiles() {
    const QDir folder(_dataRoot);
    if (!folder.exists()) {
        return;
    }
    // account_42.db, account_42.db-wal and account_42.db-shm all yield 42, and the set reduces
    // them to one removal. A leftover side file is enough to have its account picked up.
    static const QRegularExpression accountFile(
        QStringLiteral("^account_(\\d+)\\.db(-wal|-shm)?$"));
    std::set<qint64> uids;
    for (const auto& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto match = accountFile.match(name);
        if (match.hasMatch()) {
            uids.insert(match.captured(1).toLongLong());
        }
    }
    for (const auto uid : uids) {
        try {
            db::AccountDbFile{_dataRoot, uid}.remove();
        } catch (const std::exception& e) {
            printRecovery(QStringLiteral("account %1 files survive: %2")
                              .arg(uid)
                              .arg(QString::fromUtf8(e.what())));
        }
    }
}

QCoro::Task<void> BootRecovery::resetAccountData() {
    deleteAccountFiles();
    try {
        auto device = db::SqliteConnection::open(
            QDir(_dataRoot).filePath(QStringLiteral("device.db")), db::OpenMode::ReadWriteCreate);
        device.exec(QStringLiteral("DELETE FROM auth_state"));
    } catch (const std::exception& e) {
        printRecovery(QStringLiteral("auth pointer clear failed: ") + QString::fromUtf8(e.what()));
    }
    // The token goes even when the row could not be cleared: a reset must not leave a secret
    // behind for an account the device no longer knows.
    try {
        co_await _credentials.remove(kAuthTokenKey);
    } catch (const std::exception& e) {
        printRecovery(QStringLiteral("auth pointer clear failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> BootRecovery::resetDeviceState() {
    deleteAccountFiles();
    const QString device = QDir(_dataRoot).filePath(QStringLiteral("device.db"));
    // The side files go too: a write-ahead log left behind belongs to the deleted database, not to
    // one created later in its place.
    for (const auto& path :
         {device, device + QStringLiteral("-wal"), device + QStringLiteral("-shm")}) {
        try {
            deleteIfExists(path);
        } catch (const std::exception& e) {
            printRecovery(QStringLiteral("delete failed for %1: %2")
                              .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        }
    }
    try {
        co_await _credentials.remove(kAuthTokenKey);
    } catch (...) {
        // The device is being wiped anyway; a keyring that does not answer changes nothing.
    }
}

} // namespace tovik
