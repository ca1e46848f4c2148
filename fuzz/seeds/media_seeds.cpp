// Writes the seed corpora of the picture decoder, video player and sound frame fuzz targets, made
// with the tests' own media makers: small clips of each codec the tests play, sound alone, an MP3
// with and without a cover, JPEGs in every EXIF orientation, the other picture formats, the files
// the tests expect refused or bounded (a PNG that lies about its size, a JPEG cut short, a GIF
// whose screen is far larger than its frame, the media fixtures, sound that turns mono or says
// 1 Hz, pictures that change size or lie past the pixel cap in FLV and MPEG-PS), and frames of
// sound with the parameters the tests try.
// Usage: fuzz_media_seeds <corpus folder>; writes <folder>/<target>/<seed>.

#include "tests/native/vexo/test_media.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <vector>
#include <webp/encode.h>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

using orvane::test::TestVideo;

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 80);
    return bytes;
}

QByteArray webp(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    std::uint8_t* out = nullptr;
    const std::size_t length = WebPEncodeRGBA(image.constBits(), image.width(), image.height(),
                                              static_cast<int>(image.bytesPerLine()), 60, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
    WebPFree(out);
    return bytes;
}

QImage picture(QSize size, bool withAlpha) {
    QImage image = orvane::test::frameNumberPicture(7, size);
    if (withAlpha) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, 0, qRgba(0, 0, 0, 0));
        }
    }
    return image;
}

bool writePictures(const QDir& folder) {
    const QImage opaque = picture({24, 16}, false);
    const QImage clear = picture({24, 16}, true);
    const QByteArray jpeg = encoded(opaque, "jpeg");
    // The smallest GIF there is (Qt writes none): one pixel.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000"
                                               "00ffffff00000021f90401000000002c000000"
                                               "00010001000002024401003b");
    // The same pixel on a 5000 x 4000 logical screen, which Qt's reader once sized by its frame.
    QByteArray bigScreen = gif;
    bigScreen[6] = char(5000 & 0xFF);
    bigScreen[7] = char(5000 >> 8);
    bigScreen[8] = char(4000 & 0xFF);
    bigScreen[9] = char(4000 >> 8);
    bool written =
        orvane::test::writeBytes(folder.filePath("photo.jpg"), jpeg) &&
        orvane::test::writeBytes(folder.filePath("cut.jpg"), jpeg.left(jpeg.size() / 2)) &&
        orvane::test::writeBytes(folder.filePath("opaque.png"), encoded(opaque, "png")) &&
        orvane::test::writeBytes(folder.filePath("clear.png"), encoded(clear, "png")) &&
        orvane::test::writeBytes(
            folder.filePath("grey.png"),
            encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "png")) &&
        orvane::test::writeBytes(folder.filePath("indexed.png"),
                                 encoded(opaque.convertToFormat(QImage::Format_Indexed8), "png")) &&
        orvane::test::writeBytes(folder.filePath("lying.png"),
                                 orvane::test::lyingPng({60000, 60000})) &&
        orvane::test::writeBytes(folder.filePath("pixel.gif"), gif) &&
        orvane::test::writeBytes(folder.filePath("big-screen.gif"), bigScreen) &&
        orvane::test::writeBytes(folder.filePath("opaque.webp"), webp(opaque)) &&
        orvane::test::writeBytes(folder.filePath("clear.webp"), webp(clear));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        written = written && orvane::test::writeBytes(
                                 folder.filePath(QStringLiteral("turned-%1.jpg").arg(orientation)),
                                 orvane::test::jpegWithOrientation(opaque, orientation, 60));
    }
    return written;
}

bool writeClips(const QDir& folder) {
    const auto clip = [](TestVideo::Codec codec, QSize size, int toneHz) {
        TestVideo video;
        video.codec = codec;
        video.size = size;
        video.frames = 6;
        video.keyFrameInterval = 3;
        video.toneHz = toneHz;
        return video;
    };
    TestVideo turned = clip(TestVideo::Codec::H264, {32, 16}, 0);
    turned.rotationDegrees = 90;
    TestVideo sound = clip(TestVideo::Codec::H264, {}, 440);
    sound.withVideo = false;
    sound.soundSeconds = 0.2;
    const QImage cover = picture({16, 16}, false);
    TestVideo turning = clip(TestVideo::Codec::H264, {32, 24}, 0);
    turning.laterSizeFrom = 3;
    turning.laterSize = QSize(24, 32);
    turning.container = "mpegts";
    TestVideo mono = clip(TestVideo::Codec::Mpeg4, {32, 24}, 0);
    mono.storedSound = orvane::test::mp3TurningMono(8, 8);
    TestVideo slow = clip(TestVideo::Codec::Mpeg4, {32, 24}, 0);
    slow.storedSound = orvane::test::silentPcm(1, 2, 2, 64);
    slow.container = "matroska";
    const QString pastTheCap = QStringLiteral(TOVIK_MEDIA_FIXTURES "/size_grows_past_cap.ts");
    const auto rewrapped = [&](const char* name, const char* container) {
        return orvane::test::rewrapLastKeyPicture(pastTheCap, folder.filePath(name), container, 1,
                                                  QSize(32, 24));
    };
    return orvane::test::writeTestVideo(folder.filePath("turning.ts"), turning) &&
           orvane::test::writeTestVideo(folder.filePath("mp3-turning-mono.mp4"), mono) &&
           orvane::test::writeTestVideo(folder.filePath("pcm-1hz.mkv"), slow) &&
           rewrapped("past-the-cap.flv", "flv") && rewrapped("past-the-cap.mpg", "mpeg") &&
           orvane::test::writeTestVideo(folder.filePath("mpeg4-tone.mp4"),
                                        clip(TestVideo::Codec::Mpeg4, {32, 24}, 440)) &&
           orvane::test::writeTestVideo(folder.filePath("h264.mp4"),
                                        clip(TestVideo::Codec::H264, {32, 24}, 0)) &&
           // An odd side makes the tests' H.264 4:4:4.
           orvane::test::writeTestVideo(folder.filePath("h264-odd.mp4"),
                                        clip(TestVideo::Codec::H264, {17, 9}, 0)) &&
           orvane::test::writeTestVideo(folder.filePath("turned.mp4"), turned) &&
           orvane::test::writeTestVideo(folder.filePath("sound.mp4"), sound) &&
           orvane::test::writeBytes(folder.filePath("silence.mp3"), orvane::test::mp3File()) &&
           orvane::test::writeBytes(folder.filePath("cover.mp3"),
                                    orvane::test::mp3File(encoded(cover, "jpeg"))) &&
           orvane::test::writeBytes(folder.filePath("picture-named-mp4.png"),
                                    encoded(cover, "png"));
}

// The media the tests refuse or hold within bounds, as the bytes they are.
bool copyFixtures(const QDir& folder) {
    const QDir fixtures(QStringLiteral(TOVIK_MEDIA_FIXTURES));
    for (const QString& name : fixtures.entryList(QDir::Files)) {
        if (name != QLatin1String("README.md") &&
            !QFile::copy(fixtures.filePath(name), folder.filePath(name))) {
            return false;
        }
    }
    return true;
}

// One frame of sound as sound_frames_fuzz reads it.
struct SoundFrame {
    AVSampleFormat format;
    int channels;
    bool nativeOrder;
    int rate;
    int samples;
    std::int64_t pts;
};

void appendBigEndian(QByteArray& bytes, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

QByteArray soundFrames(int tempoStep, const std::vector<SoundFrame>& frames) {
    QByteArray bytes;
    bytes.append(char(tempoStep));
    for (const SoundFrame& frame : frames) {
        bytes.append(char(frame.format));
        bytes.append(char(frame.channels - 1));
        bytes.append(char(frame.nativeOrder ? 0 : 1));
        appendBigEndian(bytes, std::uint32_t(frame.rate), 4);
        appendBigEndian(bytes, std::uint64_t(frame.samples), 2);
        appendBigEndian(bytes, std::uint64_t(frame.pts), 8);
    }
    return bytes;
}

bool writeSoundFrames(const QDir& folder) {
    using Frames = std::vector<SoundFrame>;
    const std::pair<const char*, QByteArray> seeds[] = {
        {"turning-mono", soundFrames(3, Frames{{AV_SAMPLE_FMT_FLTP, 2, true, 44100, 1152, 1},
                                               {AV_SAMPLE_FMT_FLTP, 1, true, 44100, 1152, 1153},
                                               {AV_SAMPLE_FMT_S16, 2, true, 22050, 1024, 2306}})},
        {"one-hertz", soundFrames(0, Frames{{AV_SAMPLE_FMT_S16, 2, true, 1, 512, 1}})},
        {"high-rate", soundFrames(8, Frames{{AV_SAMPLE_FMT_FLT, 8, true, 384000, 4096, 1}})},
        {"nine-channels", soundFrames(2, Frames{{AV_SAMPLE_FMT_S32P, 9, false, 48000, 256, 1}})},
        {"past-a-second", soundFrames(1, Frames{{AV_SAMPLE_FMT_S16, 1, true, 8000, 8001, 1}})},
        {"far-timestamps",
         soundFrames(4, Frames{{AV_SAMPLE_FMT_DBLP, 6, true, 96000, 2048, INT64_MIN + 1},
                               {AV_SAMPLE_FMT_U8, 3, false, 8000, 160, INT64_MAX}})},
    };
    // A run found this: planar float frames whose samples (the input's own bytes) reach 1e34,
    // which held the exporter's AAC coder for minutes before samples were held to full scale.
    const QByteArray pastFullScale =
        QByteArray::fromBase64("AwgBAAAArEQEAAAAAAAAgQQBAQAAT3gAAEBgAAAAAAAJAg==");
    if (!orvane::test::writeBytes(folder.filePath(QStringLiteral("past-full-scale")),
                                  pastFullScale)) {
        return false;
    }
    for (const auto& [name, bytes] : seeds) {
        if (!orvane::test::writeBytes(folder.filePath(QString::fromLatin1(name)), bytes)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_media_seeds <corpus folder>\n");
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QString pictures = corpus.filePath("image_decoder_fuzz");
    const QString clips = corpus.filePath("video_player_fuzz");
    const QString sound = corpus.filePath("sound_frames_fuzz");
    if (!QDir().mkpath(pictures) || !QDir().mkpath(clips) || !QDir().mkpath(sound) ||
        !writePictures(QDir(pictures)) || !writeClips(QDir(clips)) || !copyFixtures(QDir(clips)) ||
        !writeSoundFrames(QDir(sound))) {
        std::fprintf(stderr, "fuzz_media_seeds: a seed was not written\n");
        return 1;
    }
    return 0;
}
