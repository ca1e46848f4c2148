#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace orvane::test {

// A JPEG of `image` with an EXIF block that gives `orientation` (1 to 8).
QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality = 90);

// A short video written with FFmpeg's encoders ("mpeg4" in an MP4 file).
struct TestVideo {
    QSize size{64, 48};
    int framesPerSecond = 10;
    int frames = 30;
    int keyFrameInterval = 10;
    // The clockwise turn the display matrix asks for (0 for none).
    int rotationDegrees = 0;
    // The picture of frame `index`.
    std::function<QImage(int index, QSize size)> paint;
};
// False when the encoder or muxer refused.
bool writeTestVideo(const QString& path, const TestVideo& video);

// An MP3 file of a few silent frames; with an ID3 tag that carries `cover` as its front-cover
// picture when `cover` is not empty.
QByteArray mp3File(const QByteArray& cover = {});

bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace orvane::test
