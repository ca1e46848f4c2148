#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane::gallery {

// The date a camera wrote into a JPEG (EXIF DateTimeOriginal), read from the file's first bytes:
// milliseconds since the epoch, taking the date as local time since it names no zone. Nothing
// when the bytes hold no such date or a malformed one; every read is bounds-checked.
std::optional<std::int64_t> readJpegTakenMs(const QByteArray& head);

// When a picture or video was made, for ordering the library: the date the camera wrote into a
// JPEG, else the file's birth where the file system keeps one (or its modification time when
// that is older: a copy that kept its original's time), else its last modification.
std::int64_t madeTimeMs(const QString& path);

} // namespace orvane::gallery
