#pragma once

// The file work that the upload and download jobs share: hashing, copying and decrypting whole
// files, on a background worker where it may take long.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tovik::files {

// Private to the program and never executable.
inline constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The 16-byte MD5 of a whole file, read in pieces on the calling thread.
QByteArray md5OfFileNow(const QString& path);
// The same on a background worker.
QCoro::Task<QByteArray> md5OfFile(QString path);
// Copies on a background worker, replacing the target; the copy is private.
QCoro::Task<void> copyFile(QString from, QString to);
// Decrypts `encrypted` into `plain` and answers the MD5 of the plain bytes. Runs on the calling
// thread: only paths and key material go in, only the digest comes out.
QByteArray decryptFileToPlain(const QString& encrypted, const QString& plain, const QByteArray& key,
                              const QByteArray& iv);
void removeIfThere(const QString& path);

} // namespace tovik::files
