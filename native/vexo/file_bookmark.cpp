/*
 * Packs a file's absolute path and identity into a byte token and later checks the path against
 * it. Writing and reading must keep the same field order and byte order. Both take the identity
 * from the same helper, so they treat links alike.
 */
#include "native/vexo/file_bookmark.h"

#include <QDataStream>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orvane {
namespace {

const QByteArray kBookmarkMagic = QByteArrayLiteral("VXBM");
constexpr quint8 kBookmarkVersion = 1;
// Paths longer than this are not paths any file system here accepts.
constexpr quint32 kBookmarkMaxPathBytes = 64 * 1024;

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::variant<FileIdentity, QString> identityOf(const QString& path) {
    struct stat status {};
    // lstat describes a link itself, so pointing the link elsewhere does not change its identity.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return FileIdentity{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
}

} // namespace

std::optional<QByteArray> FileBookmark::make(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto identity = identityOf(absolute);
    if (!std::holds_alternative<FileIdentity>(identity)) {
        return std::nullopt;
    }
    const auto& id = std::get<FileIdentity>(identity);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default; resolve sets the same order.
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writing leaves out the stream's own length prefix. The fields before the path take 4 + 1
    // + 8 + 8 + 4 = 25 bytes, so "/tmp/a" gives a 31-byte token.
    out.writeRawData(kBookmarkMagic.constData(), int(kBookmarkMagic.size()));
    out << kBookmarkVersion << id.device << id.inode;
    const QByteArray utf8 = absolute.toUtf8();
    out << quint32(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
    return bytes;
}

std::variant<FileBookmark::Resolved, FileBookmark::Unresolved>
FileBookmark::resolve(const QByteArray& bookmark) {
    const Unresolved malformed{QStringLiteral("malformed")};
    if (!bookmark.startsWith(kBookmarkMagic)) {
        return malformed;
    }
    QDataStream in(bookmark.sliced(kBookmarkMagic.size()));
    in.setByteOrder(QDataStream::LittleEndian);
    quint8 version = 0;
    FileIdentity made;
    quint32 pathBytes = 0;
    in >> version >> made.device >> made.inode >> pathBytes;
    // A token cut short sets the stream status. The length is checked before the buffer is
    // allocated, so a huge value reserves no memory.
    if (in.status() != QDataStream::Ok || version != kBookmarkVersion ||
        pathBytes > kBookmarkMaxPathBytes) {
        return malformed;
    }
    QByteArray utf8(qsizetype(pathBytes), Qt::Uninitialized);
    // The path must fill the rest exactly: missing and extra bytes are both malformed.
    if (in.readRawData(utf8.data(), int(pathBytes)) != int(pathBytes) || !in.atEnd()) {
        return malformed;
    }
    const QString path = QString::fromUtf8(utf8);
    // A relative path would depend on the current working directory; make writes absolute ones.
    if (!QFileInfo(path).isAbsolute()) {
        return malformed;
    }
    const auto now = identityOf(path);
    if (const auto* failure = std::get_if<QString>(&now)) {
        return Unresolved{*failure};
    }
    const auto& current = std::get<FileIdentity>(now);
    // A token made for inode 100 still resolves when the path now has inode 101, but as stale, and
    // the caller decides what to do.
    return Resolved{path, current.device != made.device || current.inode != made.inode};
}

} // namespace orvane
