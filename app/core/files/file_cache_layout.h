#pragma once

#include <QByteArrayView>
#include <QString>

namespace tovik::files {

// How files of the service are laid out in the shared file cache:
//   <root>/<encoded file id>/<sanitised file name>
// with the download's temporary files beside the cached file (".tmp", ".tmp.enc").

// One folder name per file id, one-to-one: bytes of [A-Za-z0-9_-] stay, every other byte of the
// UTF-8 form becomes "%XX" (upper-case hex); an empty id becomes "file".
QString encodeFileId(const QString& fileId);

// A name chosen by another user made safe as one path component inside the cache: no
// separators, NUL or other control characters, never empty, "." or "..", at most 200 UTF-8
// bytes (an extension is kept when the name has to be cut).
QString sanitizeFileName(const QString& name);

// The first 200 bytes of the UTF-8 form, a split character replaced, trimmed; "file" if empty.
QString clampNoExt(const QString& name);

// Two lower-case hex digits per byte.
QString hex(QByteArrayView bytes);

// "<encoded id>/<sanitised name>".
QString cacheRelativePath(const QString& fileId, const QString& fileName);
// "<root>/<encoded id>".
QString fileCacheSubdir(const QString& root, const QString& fileId);
// "<root>/<encoded id>/<sanitised name>".
QString cacheFilePath(const QString& root, const QString& fileId, const QString& fileName);

// The cache root: "Velmo" in the user's downloads folder when the platform names one, else
// "files" in the application cache root; created (owner-only) when `create` is true. Every
// account of the device shares it.
QString resolveFileCacheDir(bool create = true);

} // namespace tovik::files
