#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace gwsim {

// Media made when a seed is applied, so that no binary file is kept in the sources: pictures
// painted from a hue, a short MPEG-4 clip and small documents.
struct SeedPicture {
    QByteArray bytes;     // JPEG
    QByteArray thumbnail; // a tiny JPEG for the inline preview
    int width = 0;
    int height = 0;
};

// A landscape of hills under a sky whose colours follow `hue` (0-359).
SeedPicture paintSeedPicture(int width, int height, int hue);
// A clip of `seconds` at 12 frames per second: a sun crossing the same landscape, with a quiet
// 440 Hz tone, as an AVI. Odd sides are cut to even ones. With `laterSize`, the pictures from the
// clip's middle on are of that size (a stream whose size changes, as a screen recording's does);
// the file's headers give the first size.
QByteArray makeSeedClip(int width, int height, int hue, int seconds,
                        std::optional<QSize> laterSize = std::nullopt);
// A document of about `size` bytes whose format follows the file name's suffix (pdf, csv, txt).
QByteArray makeSeedDocument(const QString& name, int size);
// The MIME type of a seeded file name.
QString seedMimeType(const QString& name);

} // namespace gwsim
