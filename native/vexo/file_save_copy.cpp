/*
 * Compares files by identity and copies one in pieces through QSaveFile, which puts the new
 * content in place only at commit.
 */
#include "native/vexo/file_save_copy.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace orvane {
namespace {

// 1,048,576 bytes: a file of 2.5 times that size is copied in three reads, and memory use stays
// bounded however large it is.
constexpr qint64 kSaveCopyChunk = qint64{1} << 20;

} // namespace

bool saveCopyIsSameFile(const QString& first, const QString& second) {
    struct stat a {};
    struct stat b {};
    // stat follows links, so a link to the source counts as the source. A destination that does
    // not exist yet fails here and counts as different.
    if (::stat(QFile::encodeName(first).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(second).constData(), &b) != 0) {
        return false;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<QString> saveCopyThroughTemporaryFile(const QString& source,
                                                    const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return in.errorString();
    }
    QSaveFile out(destination);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        return out.errorString();
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kSaveCopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return in.errorString();
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return out.errorString();
        }
    }
    if (!out.commit()) {
        return out.errorString();
    }
    return std::nullopt;
}

} // namespace orvane
