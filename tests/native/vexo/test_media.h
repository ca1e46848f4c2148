#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvane::test {

// A JPEG of `image` with an EXIF block that gives `orientation` (1 to 8).
QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality = 90);
// A JPEG of `image` whose EXIF block says it was taken at `taken` ("YYYY:MM:DD HH:MM:SS", or
// whatever bytes a test wants to try).
QByteArray jpegTakenAt(const QImage& image, const QByteArray& taken);

// Sound written as it is given, packet by packet, without an encoder: the odd tracks that files
// from others may hold. The container declares the rate and channels given here, whatever the
// packets say.
struct StoredSound {
    enum class Codec { Mp3, PcmS16 };

    Codec codec = Codec::Mp3;
    int sampleRate = 44100;
    int channels = 2;
    int samplesPerPacket = 1152;
    std::vector<QByteArray> packets;
};
// MPEG-1 layer III at 44.1 kHz: `stereoFrames` silent stereo frames, then `monoFrames` mono ones,
// in a track that says it is stereo.
StoredSound mp3TurningMono(int stereoFrames, int monoFrames);
// Signed 16-bit PCM of silence that says it runs at `sampleRate` with `channels` channels.
StoredSound silentPcm(int sampleRate, int channels, int packets, int samplesPerPacket);

// A short clip written with FFmpeg's encoders in an MP4 file (or another container): "mpeg4"
// video (as a phone would not), or H.264 through libx264 (4:2:0, or 4:4:4 when a side is odd),
// with an AAC tone when asked, or sound stored as given; or only the sound.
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
    // Stored in place of the tone.
    std::optional<StoredSound> storedSound;
    // From frame `laterSizeFrom` on (when set) the pictures are `laterSize`, coded by an encoder
    // of their own from a key frame whose headers travel with it: only containers without global
    // headers (MPEG-TS) carry that.
    int laterSizeFrom = -1;
    QSize laterSize;
    // FFmpeg's name of the container.
    const char* container = "mp4";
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

// The last key frame of `source`'s H.264 video, as stored, written `copies` times as the frames of
// a new file in `container` (FFmpeg's name), its parameter sets as the stream's header: the same
// picture in a container of another kind. Where the container's header has room for a size it
// says `declared`, as a lying file would. False when nothing was written.
bool rewrapLastKeyPicture(const QString& source, const QString& path, const char* container,
                          int copies, QSize declared);

bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace orvane::test
