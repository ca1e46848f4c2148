/*
 * Hashing and decrypting stream a file through one buffer of 1 MiB, so memory does not grow with
 * the file. The hash and copy coroutines hand their blocking work to a worker and await it, while
 * decryptFileToPlain blocks its caller. Failures are thrown as FileFailure, and a plain file half
 * written by a failed decryption stays on disk for the caller to remove.
 */
#include "app/core/files/file_io.h"

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/files/file_errors.h"
#include "vexo/src/crypto/worker.h"

#include <QFileInfo>

namespace tovik::files {
namespace {

constexpr qint64 kBuffer = 1 << 20;

} // namespace

QByteArray md5OfFileNow(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileFailure(FileError::unreadable, QStringLiteral("the file to hash"));
    }
    crypto::Md5Stream md5;
    QByteArray buffer(kBuffer, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        // A negative count is a read error, zero the end; taking both as the end would yield the
        // digest of a truncated file.
        if (got < 0) {
            throw FileFailure(FileError::unreadable, QStringLiteral("the file to hash"));
        }
        if (got == 0) {
            break;
        }
        md5.add(QByteArrayView(buffer.constData(), got));
    }
    return md5.finish();
}

QCoro::Task<QByteArray> md5OfFile(QString path) {
    auto hash = vexo::onWorker([path] { return md5OfFileNow(path); });
    co_return co_await std::move(hash);
}

QCoro::Task<void> copyFile(QString from, QString to) {
    auto copy = vexo::onWorker([from, to] {
        // QFile::copy refuses an existing target, so the old one goes first; `from` and `to` must
        // therefore be different files.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            throw FileFailure(FileError::cannotMove, to);
        }
        QFile::setPermissions(to, kOwnerOnly);
    });
    co_await std::move(copy);
}

QByteArray decryptFileToPlain(const QString& encrypted, const QString& plain, const QByteArray& key,
                              const QByteArray& iv) {
    QFile in(encrypted);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileFailure(FileError::unreadable, encrypted);
    }
    QFile out(plain);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileFailure(FileError::unwritable, plain);
    }
    out.setPermissions(kOwnerOnly);
    // One cipher serves all pieces, because the CTR key stream has to run on from one to the next
    // instead of restarting at the IV.
    crypto::CtrCipher cipher(key, iv);
    crypto::Md5Stream md5;
    QByteArray buffer(kBuffer, Qt::Uninitialized);
    while (true) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0) {
            throw FileFailure(FileError::unreadable, encrypted);
        }
        if (got == 0) {
            break;
        }
        const QByteArray decrypted = cipher.transform(QByteArrayView(buffer.constData(), got));
        md5.add(decrypted);
        if (out.write(decrypted) != decrypted.size()) {
            throw FileFailure(FileError::unwritable, plain);
        }
    }
    // Writes are buffered, so a full disk may show only when closing flushes them; hence the error
    // check afterwards.
    out.close();
    if (out.error() != QFileDevice::NoError) {
        throw FileFailure(FileError::unwritable, plain);
    }
    return md5.finish();
}

void removeIfThere(const QString& path) {
    if (QFileInfo::exists(path)) {
        QFile::remove(path);
    }
}

} // namespace tovik::files
