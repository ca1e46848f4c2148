#pragma once

// A small reader of the JPEG files the camera writes: the EXIF orientation, the stored frame
// size, and a copy without the EXIF block. It never fails: every read is bounds-checked, and
// malformed input gives orientation 1, no size, or the input unchanged.

#include <QByteArray>
#include <QSize>

#include <optional>

namespace vexo {

// 1 to 8; 1 when there is none or it cannot be read.
int readJpegExifOrientation(const QByteArray& bytes);
// The size stored in the first frame header whose sides are both non-zero.
std::optional<QSize> readJpegRawDimensions(const QByteArray& bytes);
// The JPEG without its APP1 segments, every other segment and the scan copied byte for byte;
// the input itself when its marker structure is broken.
QByteArray stripJpegApp1(const QByteArray& bytes);

} // namespace vexo
