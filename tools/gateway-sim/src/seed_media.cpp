/*
 * Makes a seed's media in memory: painted pictures, an AVI clip and small documents, with the
 * suffix of a file name choosing the document's format. The painter serves both stills and clip.
 * For a clip, the painted frames are encoded, then laid out in turn with blocks of tone as RIFF
 * chunks while an index grows beside them, and the headers go in front at the end. The functions
 * share no changing state, so each result depends on its arguments and on the Qt and FFmpeg
 * libraries in use.
 */
#include "tools/gateway-sim/src/seed_media.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace gwsim {

namespace {

// Besides the speed of the clip, this sets the key picture spacing and the size of a tone block.
constexpr int kSeedClipFps = 12;
// The clip's quiet tone: 16-bit mono PCM, one block of samples beside each frame.
constexpr int kSeedToneRate = 12000;
constexpr int kSeedToneHz = 440;
constexpr double kSeedToneLevel = 0.08;
// The division must come out whole, or the tone would drift from the pictures: 12000 / 12 gives
// 1000 samples, or 2000 bytes, per frame.
constexpr int kSeedToneSamplesPerFrame = kSeedToneRate / kSeedClipFps;

// Samples `first` to `first + count` of the tone, little-endian.
QByteArray seedToneBlock(int first, int count) {
    QByteArray block;
    block.reserve(count * 2);
    for (int i = first; i < first + count; ++i) {
        // The phase comes from the sample's index in the whole clip, not in the block. A block
        // holds 440 / 12, about 36.7, waves, so restarting at zero each time would click at every
        // joint.
        const double phase = 2 * std::numbers::pi * kSeedToneHz * i / kSeedToneRate;
        // Full scale is 32767, so a level of 0.08 peaks at about 2621, well inside 16 bits.
        const auto sample =
            static_cast<qint16>(std::lround(std::sin(phase) * kSeedToneLevel * 32767));
        char bytes[2];
        qToLittleEndian(sample, bytes);
        block.append(bytes, 2);
    }
    return block;
}

QByteArray jpegOf(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality)) {
        // No JPEG writer in this Qt: PNG is always there.
        bytes.clear();
        // A failed attempt may have written something already, so the position goes back along
        // with the bytes. The caller is not told which of the two formats it got.
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// Sky, sun at `sunX` (0-1 of the width) and two rows of hills.
QImage paintLandscape(int width, int height, int hue, double sunX) {
    // The pixels start uninitialised; the sky fill below covers them all. This format is also the
    // one the clip's scaler is told to read.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    // Derived hues wrap round the colour circle: a hue of 350 gives (350 + 40) % 360 = 30 at the
    // horizon.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 20) % 360, 40, 255));
    const double radius = height * 0.12;
    painter.drawEllipse(QPointF(width * sunX, height * 0.35), radius, radius);
    // The far row is drawn first, with its base at 0.62 of the height; the near one, at 0.76 and
    // darker, then overlaps it.
    for (int row = 0; row < 2; ++row) {
        QPainterPath hills;
        const double base = height * (0.62 + 0.14 * row);
        hills.moveTo(0, height);
        // Steps of 8 pixels keep the path short. When the width is no multiple of 8, the last
        // stretch runs straight down to the bottom right corner: a width of 100 stops at x = 96.
        for (int x = 0; x <= width; x += 8) {
            const double wave = std::sin((x * (1.5 + row)) / width * 3.14159 + row) * height * 0.06;
            hills.lineTo(x, base + wave);
        }
        hills.lineTo(width, height);
        hills.closeSubpath();
        painter.setBrush(QColor::fromHsv((hue + 150 + 30 * row) % 360, 110, 150 - 40 * row));
        painter.drawPath(hills);
    }
    return image;
}

void appendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendU16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// A chunk: four-character code, little-endian size, body, padded to an even length.
QByteArray riffChunk(const char* fourcc, const QByteArray& body) {
    // The size field counts the body without its padding: a 3-byte body is stored with size 3 but
    // takes 8 + 3 + 1 = 12 bytes. Readers skip the extra byte by themselves.
    QByteArray chunk(fourcc, 4);
    appendU32(chunk, static_cast<quint32>(body.size()));
    chunk += body;
    if (body.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

// The list type is part of the body, so its four bytes count in the chunk's size.
QByteArray riffList(const char* type, const QByteArray& body) {
    return riffChunk("LIST", QByteArray(type, 4) + body);
}

// One coded picture of the clip.
struct ClipPicture {
    QByteArray bytes;
    // Copied into the clip's index, where players look for places they can seek to.
    bool key = false;
};

// The pictures as MPEG-4 Part 2, a codec the client plays and one FFmpeg's own encoder writes in
// every build of the library: a key picture every half second, no reordering, fixed quality, the
// same bytes on every run. Empty when the encoder cannot be had.
std::vector<ClipPicture> encodeClipPictures(const std::vector<QImage>& pictures) {
    if (pictures.empty()) {
        return {};
    }
    // The first picture sets the size for encoder, scaler and frame, so all pictures of one call
    // must share it. A clip that changes size therefore needs one call per size.
    const int width = pictures.front().width();
    const int height = pictures.front().height();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // FFmpeg's free functions take the address of the pointer, so small lambdas adapt them to
    // unique_ptr. Every early return below then releases whatever was allocated.
    const auto freeContext = [](AVCodecContext* context) { avcodec_free_context(&context); };
    const auto freeFrame = [](AVFrame* frame) { av_frame_free(&frame); };
    const auto freePacket = [](AVPacket* packet) { av_packet_free(&packet); };
    std::unique_ptr<AVCodecContext, decltype(freeContext)> encoder(
        codec ? avcodec_alloc_context3(codec) : nullptr, freeContext);
    std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
    std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
    std::unique_ptr<SwsContext, decltype(&sws_freeContext)> scaler(
        sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR, nullptr, nullptr, nullptr),
        &sws_freeContext);
    // A missing codec shows up here too, since it leaves the encoder null.
    if (!encoder || !frame || !packet || !scaler) {
        return {};
    }
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's index can serve as its timestamp.
    encoder->time_base = AVRational{1, kSeedClipFps};
    encoder->framerate = AVRational{kSeedClipFps, 1};
    // 12 / 2 gives a key picture at least every 6 frames.
    encoder->gop_size = kSeedClipFps / 2;
    // Without B-frames, packets leave in the order the pictures went in. The AVI relies on this,
    // as its picture chunks carry no timestamps.
    encoder->max_b_frames = 0;
    // One thread and the bit-exact flag keep the output repeatable. The QSCALE flag fixes the
    // quantiser, here 3 converted to FFmpeg's lambda units, instead of aiming at a bit rate.
    encoder->thread_count = 1;
    encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    encoder->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) {
        return {};
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return {};
    }
    std::vector<ClipPicture> coded;
    // Takes the packets that are ready and stops when the encoder wants more input or has ended.
    // The bytes are copied out before the packet is released for reuse.
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            coded.push_back({QByteArray(reinterpret_cast<const char*>(packet->data), packet->size),
                             (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet.get());
        }
    };
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The encoder may still hold a reference to the previous picture's buffer. Scaling
        // straight into it would change a picture already handed over, so a shared buffer is
        // replaced first.
        if (av_frame_make_writable(frame.get()) < 0) {
            return {};
        }
        const QImage& picture = pictures[i];
        const uint8_t* source[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        // Rows are stepped by the image's own stride, which may include padding beyond width * 4
        // bytes.
        const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler.get(), source, strides, 0, height, frame->data, frame->linesize);
        frame->pts = static_cast<std::int64_t>(i);
        // With a fixed quantiser the quality is given on each frame as well as on the encoder.
        frame->quality = encoder->global_quality;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0) {
            return {};
        }
        drain();
    }
    // A null frame tells the encoder that the input has ended; the last drain collects anything it
    // held back.
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
    return coded;
}

} // namespace

SeedPicture paintSeedPicture(int width, int height, int hue) {
    const QImage image = paintLandscape(width, height, hue, 0.7);
    SeedPicture picture;
    picture.bytes = jpegOf(image, 85);
    // The height follows the picture's proportions: 1280 x 720 gives 40 x 22. The width must not
    // be zero, as it divides here.
    picture.thumbnail = jpegOf(
        image.scaled(40, 40 * height / width, Qt::KeepAspectRatio, Qt::SmoothTransformation), 60);
    picture.width = width;
    picture.height = height;
    return picture;
}

QByteArray makeSeedClip(int width, int height, int hue, int seconds,
                        std::optional<QSize> laterSize) {
    // Sampled colour planes take the sides in pairs.
    const auto even = [](int side) { return std::max(2, side - side % 2); };
    // 641 becomes 640, and a side of 1 is raised to 2 so that no plane is empty.
    width = even(width);
    height = even(height);
    const int painted = seconds * kSeedClipFps;
    // Without a later size this equals the frame count, so the branch that reads laterSize is
    // never entered. With one, 3 seconds make 36 pictures and the change comes at picture 18.
    const int resizedAt = laterSize ? painted / 2 : painted;
    std::vector<QImage> first;
    std::vector<QImage> later;
    for (int i = 0; i < painted; ++i) {
        // The sun moves from 0.1 to 0.9 of the width, reaching 0.9 on the last picture. Using the
        // fraction keeps its path steady across a change of size.
        const double sunX = 0.1 + 0.8 * i / std::max(1, painted - 1);
        if (i < resizedAt) {
            first.push_back(paintLandscape(width, height, hue, sunX));
        } else {
            later.push_back(
                paintLandscape(even(laterSize->width()), even(laterSize->height()), hue, sunX));
        }
    }
    // Each part opens with a key picture that carries its own size.
    std::vector<ClipPicture> pictures = encodeClipPictures(first);
    for (ClipPicture& picture : encodeClipPictures(later)) {
        pictures.push_back(std::move(picture));
    }
    // Counted from what the encoder returned, not from what was painted, so that the headers agree
    // with the chunks. Without an encoder the count is 0 and the clip has neither pictures nor
    // tone.
    const int frames = static_cast<int>(pictures.size());
    quint32 largest = 0;
    for (const ClipPicture& picture : pictures) {
        largest = std::max(largest, static_cast<quint32>(picture.bytes.size()));
    }

    QByteArray avih;
    // The byte rate below assumes that every frame is as large as the largest picture plus its
    // tone, which makes it an upper bound.
    const quint32 toneBlock = kSeedToneSamplesPerFrame * 2;
    appendU32(avih, 1000000 / kSeedClipFps);               // microseconds per frame
    appendU32(avih, (largest + toneBlock) * kSeedClipFps); // bytes per second at most
    appendU32(avih, 0);                                    // padding granularity
    appendU32(avih, 0x10);                                 // has an index
    appendU32(avih, static_cast<quint32>(frames));
    appendU32(avih, 0); // initial frames
    appendU32(avih, 2); // streams: the pictures and the tone
    appendU32(avih, largest);
    appendU32(avih, static_cast<quint32>(width));
    appendU32(avih, static_cast<quint32>(height));
    for (int i = 0; i < 4; ++i) {
        appendU32(avih, 0);
    }

    // The stream type and the codec's code, four bytes each. Rate over scale gives the speed, here
    // 12 / 1, and the length is then counted in frames.
    QByteArray strh("vidsFMP4", 8);
    appendU32(strh, 0); // flags
    appendU16(strh, 0); // priority
    appendU16(strh, 0); // language
    appendU32(strh, 0); // initial frames
    appendU32(strh, 1); // scale
    appendU32(strh, kSeedClipFps);
    appendU32(strh, 0); // start
    appendU32(strh, static_cast<quint32>(frames));
    appendU32(strh, largest);
    appendU32(strh, 0xFFFFFFFF); // default quality
    appendU32(strh, 0);          // sample size: varies
    // The last four 16-bit values are the target rectangle: left, top, right and bottom.
    appendU16(strh, 0);
    appendU16(strh, 0);
    appendU16(strh, static_cast<quint16>(width));
    appendU16(strh, static_cast<quint16>(height));

    QByteArray strf;
    // The size of this structure itself: 4 + 4 + 4 + 2 + 2 + 4 + 4 + 16 = 40. No codec data
    // follows it, so a decoder takes its setup from the key pictures in the stream.
    appendU32(strf, 40);
    appendU32(strf, static_cast<quint32>(width));
    appendU32(strf, static_cast<quint32>(height));
    appendU16(strf, 1);  // planes
    appendU16(strf, 24); // bits per pixel
    strf += QByteArray("FMP4", 4);
    appendU32(strf, static_cast<quint32>(width * height * 3));
    for (int i = 0; i < 4; ++i) {
        appendU32(strf, 0);
    }

    QByteArray toneStrh("auds", 4);
    appendU32(toneStrh, 0); // no handler
    appendU32(toneStrh, 0); // flags
    appendU16(toneStrh, 0); // priority
    appendU16(toneStrh, 0); // language
    appendU32(toneStrh, 0); // initial frames
    // Rate over scale is 24000 / 2 = 12000 samples per second, so the length below is in samples:
    // 36 frames give 36000, or 3 seconds, matching the pictures.
    appendU32(toneStrh, 2); // scale: bytes per sample
    appendU32(toneStrh, kSeedToneRate * 2);
    appendU32(toneStrh, 0); // start
    appendU32(toneStrh, static_cast<quint32>(frames * kSeedToneSamplesPerFrame));
    appendU32(toneStrh, toneBlock);
    appendU32(toneStrh, 0xFFFFFFFF); // default quality
    appendU32(toneStrh, 2);          // sample size
    for (int i = 0; i < 4; ++i) {
        appendU16(toneStrh, 0);
    }

    QByteArray toneStrf;
    appendU16(toneStrf, 1); // PCM
    appendU16(toneStrf, 1); // mono
    appendU32(toneStrf, kSeedToneRate);
    appendU32(toneStrf, kSeedToneRate * 2);
    appendU16(toneStrf, 2);  // block align
    appendU16(toneStrf, 16); // bits per sample
    appendU16(toneStrf, 0);  // no extra bytes

    QByteArray movi;
    QByteArray index;
    const auto add = [&](const char* fourcc, const QByteArray& body, bool key) {
        index += QByteArray(fourcc, 4);
        appendU32(index, key ? 0x10 : 0);                        // key frame
        // Must be read before the chunk is appended. The first chunk is at 4; if its body has 3001
        // bytes, it fills 8 + 3001 + 1 = 3010 and the next is at 3014.
        appendU32(index, static_cast<quint32>(4 + movi.size())); // from the "movi" type
        appendU32(index, static_cast<quint32>(body.size()));
        movi += riffChunk(fourcc, body);
    };
    // Each picture is followed by its own stretch of tone, so a player reads both streams without
    // jumping: picture 2 comes with samples 2000 to 2999.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        add("00dc", pictures[i].bytes, pictures[i].key);
        add("01wb",
            seedToneBlock(static_cast<int>(i) * kSeedToneSamplesPerFrame, kSeedToneSamplesPerFrame),
            true);
    }

    // The order of the two stream lists gives the streams their numbers: pictures are 00 and tone
    // is 01, as in the chunk codes above.
    const QByteArray header = riffList(
        "hdrl", riffChunk("avih", avih) +
                    riffList("strl", riffChunk("strh", strh) + riffChunk("strf", strf)) +
                    riffList("strl", riffChunk("strh", toneStrh) + riffChunk("strf", toneStrf)));
    const QByteArray body =
        QByteArray("AVI ", 4) + header + riffList("movi", movi) + riffChunk("idx1", index);
    return riffChunk("RIFF", body);
}

QString seedMimeType(const QString& name) {
    // The part after the last dot counts, in any case: "a.b.CSV" is a CSV file. A name without a
    // dot is taken whole, and unknown suffixes end as plain text.
    const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("pdf")) {
        return QStringLiteral("application/pdf");
    }
    if (suffix == QLatin1String("csv")) {
        return QStringLiteral("text/csv");
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        return QStringLiteral("image/jpeg");
    }
    if (suffix == QLatin1String("avi")) {
        return QStringLiteral("video/x-msvideo");
    }
    return QStringLiteral("text/plain");
}

QByteArray makeSeedDocument(const QString& name, int size) {
    const QString mime = seedMimeType(name);
    QByteArray text;
    if (mime == QLatin1String("text/csv")) {
        text = "date,item,amount\n";
        // Whole rows are added until the size is reached, so the result may run over by part of a
        // row. Row 1 has day 02 and amount 4.50; days wrap within 1 to 28, valid in any month.
        for (int row = 1; text.size() < size; ++row) {
            text += QStringLiteral("2026-12-%1,tea,%2.50\n")
                        .arg(row % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(row % 17 + 3)
                        .toUtf8();
        }
        return text;
    }
    QByteArray lines;
    // Also the content for names whose type is neither CSV nor PDF, pictures and clips included.
    for (int row = 1; lines.size() < size; ++row) {
        lines += "Line " + QByteArray::number(row) + " of " + name.toUtf8() + ".\n";
    }
    if (mime != QLatin1String("application/pdf")) {
        return lines;
    }
    // A one-page PDF that shows the file's name; the lines ride along as a comment.
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + name.toLatin1() + ") Tj ET";
    // An object's number is its position plus one, and the references inside ("2 0 R") are written
    // out by hand, so reordering the list means changing them too.
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<int> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the table below needs the byte where each
        // one begins.
        offsets.push_back(static_cast<int>(pdf.size()));
        pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = static_cast<int>(pdf.size());
    // The count is one above the number of objects, since the table opens with the free entry 0.
    pdf += "xref\n0 " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
           "\n0000000000 65535 f \n";
    for (int offset : offsets) {
        // Each entry must be exactly 20 bytes: 10 digits of offset and 10 for the rest, including
        // the space before the line break.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // Added last so that no recorded offset moves. Each line gets its own percent sign, since a
    // PDF comment ends at the line break.
    for (const QByteArray& line : lines.split('\n')) {
        pdf += "% " + line + "\n";
    }
    return pdf;
}

} // namespace gwsim
