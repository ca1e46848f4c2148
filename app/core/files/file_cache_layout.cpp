/*
 * Turns a file id and a file name into paths under the cache root. encodeFileId() gives the folder
 * and sanitizeFileName() the last component; the path builders join them with a slash, and since
 * neither part can contain a slash, neither can add a path level of its own. Apart from
 * resolveFileCacheDir(), which looks up the root and may create it on disk, this is plain string
 * work.
 */
#include "app/core/files/file_cache_layout.h"

#include "app/core/files/file_errors.h"
#include "app/core/platform/data_roots.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <stdexcept>

namespace tovik::files {
namespace {

// Counted in UTF-8 bytes, not characters: 150 letters of two bytes each make 300 and are cut.
constexpr qsizetype kNameByteLimit = 200;

bool isSafeIdByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}

// Separators and control characters (C0, DEL and C1) never reach a file name.
bool isUnsafeNameChar(QChar c) {
    const char16_t u = c.unicode();
    return u == u'/' || u == u'\\' || u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString decodeLeniently(const QByteArray& utf8) {
    // A character split by the cut decodes as U+FFFD.
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(utf8);
}

bool onlyDots(const QString& text) {
    for (const QChar c : text) {
        if (c != u'.') {
            return false;
        }
    }
    return true;
}

} // namespace

QString encodeFileId(const QString& fileId) {
    if (fileId.isEmpty()) {
        return QStringLiteral("file");
    }
    QString encoded;
    static const char* const digits = "0123456789ABCDEF";
    for (const char byte : fileId.toUtf8()) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80 && isSafeIdByte(value)) {
            encoded += QChar(value);
        } else {
            // The high four bits pick the first digit and the low four the second, so a slash,
            // 0x2F, gives "%2F". The percent sign is not a safe byte either and becomes "%25", so
            // an id that already contains "%2F" cannot collide with one that contains a slash.
            encoded += u'%';
            encoded += QChar(digits[value >> 4]);
            encoded += QChar(digits[value & 0xF]);
        }
    }
    return encoded;
}

QString clampNoExt(const QString& name) {
    // Trimmed after the cut, which may itself leave a space at the end.
    const QString clamped = decodeLeniently(name.toUtf8().left(kNameByteLimit)).trimmed();
    return clamped.isEmpty() ? QStringLiteral("file") : clamped;
}

QString sanitizeFileName(const QString& name) {
    QString cleaned;
    for (const QChar c : name) {
        if (!isUnsafeNameChar(c)) {
            cleaned += c;
        }
    }
    // Trimmed before the test for dots, so that " .. " is seen as ".." and replaced.
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || onlyDots(cleaned)) {
        return QStringLiteral("file");
    }
    const QByteArray utf8 = cleaned.toUtf8();
    if (utf8.size() <= kNameByteLimit) {
        return cleaned;
    }
    // A dot at position 0 does not start an extension. With ".jpg" the stem gets 200 - 4 = 196
    // bytes; an extension of 200 bytes or more leaves no room for a stem, so the whole name is cut
    // instead.
    const qsizetype dot = cleaned.lastIndexOf(u'.');
    if (dot > 0) {
        const QByteArray extension = cleaned.mid(dot).toUtf8();
        if (extension.size() < kNameByteLimit) {
            const QByteArray stem = cleaned.left(dot).toUtf8();
            return decodeLeniently(stem.left(kNameByteLimit - extension.size())) +
                   QString::fromUtf8(extension);
        }
    }
    return clampNoExt(cleaned);
}

QString hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QString cacheRelativePath(const QString& fileId, const QString& fileName) {
    return encodeFileId(fileId) + u'/' + sanitizeFileName(fileName);
}

QString fileCacheSubdir(const QString& root, const QString& fileId) {
    return root + u'/' + encodeFileId(fileId);
}

QString cacheFilePath(const QString& root, const QString& fileId, const QString& fileName) {
    return root + u'/' + cacheRelativePath(fileId, fileName);
}

QString resolveFileCacheDir(bool create) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString root = downloads.isEmpty()
                             ? QDir(appCacheRoot()).filePath(QStringLiteral("files"))
                             : QDir(downloads).filePath(QStringLiteral("Velmo"));
    // Permissions are set only on a folder made here; one that already exists keeps its own.
    if (create && !QDir(root).exists()) {
        if (!QDir().mkpath(root)) {
            throw FileFailure(FileError::unwritable, QStringLiteral("the file cache folder"));
        }
        // Other users' attachments: for this user's eyes only.
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return root;
}

} // namespace tovik::files
