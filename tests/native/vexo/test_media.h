#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace orvane::test {

// A JPEG of `image` with an EXIF block that gives `orientation` (1 to 8).
QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality = 90);

// A short clip written with FFmpeg's encoders in an MP4 file: "mpeg4" video (as a phone would
// not), or H.264 through libx264 (4:2:0, or 4:4:4 when a side is odd), with an AAC tone when
// asked; or only the tone.
struct TestVideo {
    enum class Codec { Mpeg4, H264 };

    QSize size{64, 48};
    int framesPerSecond = 10;
    int frames = 30;
    int keyFrameInterval = 10;
    // The clockwise turn the display matrix asks for (0 for none).
    int rotationDegrees = 0;
    Codec codec = Codec::Mpeg4;
    bool withVideo = true;
    // A sine of this frequency in both channels at 48 kHz, half scale, as long as the video (or
    // `soundSeconds`); none at 0.
    int toneHz = 0;
    double soundSeconds = 0;
    // The picture of frame `index`; frameNumberPicture when empty.
    std::function<QImage(int index, QSize size)> paint;
};
// False when the encoder or muxer refused (libx264 missing included).
bool writeTestVideo(const QString& path, const TestVideo& video);

// Frame numbers coded as colour: a flat picture whose red, green and blue levels (five each, at
// most 192, so the picture stays darker than white) spell `index` in base 5, and whose last
// column and last row are white, so a frame that loses an edge shows it. Up to 125 frames.
QImage frameNumberPicture(int index, QSize size);
// The frame number a pixel of such a picture codes, after lossy coding; nothing when the colour
// is not one of the codes.
std::optional<int> frameNumberOf(QRgb pixel);

// An MP3 file of a few silent frames; with an ID3 tag that carries `cover` as its front-cover
// picture when `cover` is not empty.
QByteArray mp3File(const QByteArray& cover = {});

// A valid one-pixel PNG whose header claims `size`: a decoder that trusted it would allocate
// for the whole claim.
QByteArray lyingPng(QSize size);

bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace orvane::test
