#include "tests/native/vexo/test_media.h"

#include <QBuffer>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace orvane::test {
namespace {

void appendBigEndian(QByteArray& bytes, quint32 value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

// An APP1 segment holding a one-entry TIFF directory: the orientation tag.
QByteArray exifOrientationSegment(int orientation) {
    QByteArray tiff("MM\0\x2A", 4);
    appendBigEndian(tiff, 8, 4);      // first directory right after the header
    appendBigEndian(tiff, 1, 2);      // one entry
    appendBigEndian(tiff, 0x0112, 2); // Orientation
    appendBigEndian(tiff, 3, 2);      // SHORT
    appendBigEndian(tiff, 1, 4);      // one value
    appendBigEndian(tiff, quint32(orientation), 2);
    appendBigEndian(tiff, 0, 2); // padding of the value field
    appendBigEndian(tiff, 0, 4); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    appendBigEndian(segment, quint32(payload.size() + 2), 2);
    return segment + payload;
}

struct EncodeState {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = av_packet_alloc();

    ~EncodeState() {
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    bool drain() {
        int status = 0;
        while ((status = avcodec_receive_packet(encoder, packet)) >= 0) {
            packet->duration = 1;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    }
};

} // namespace

QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    // Right after the start-of-image marker.
    return jpeg.left(2) + exifOrientationSegment(orientation) + jpeg.mid(2);
}

bool writeTestVideo(const QString& path, const TestVideo& video) {
    EncodeState state;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&state.format, nullptr, "mp4", file.constData()) < 0) {
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    state.stream = codec ? avformat_new_stream(state.format, nullptr) : nullptr;
    state.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!state.stream || !state.encoder) {
        return false;
    }
    AVCodecContext* encoder = state.encoder;
    encoder->width = video.size.width();
    encoder->height = video.size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, video.framesPerSecond};
    encoder->framerate = AVRational{video.framesPerSecond, 1};
    encoder->gop_size = video.keyFrameInterval;
    encoder->max_b_frames = 0;
    encoder->bit_rate = std::int64_t{video.size.width()} * video.size.height() * 4;
    if (state.format->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(encoder, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(state.stream->codecpar, encoder) < 0) {
        return false;
    }
    state.stream->time_base = encoder->time_base;
    if (video.rotationDegrees != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(state.stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        // This muxer stores the matrix transposed: the angle given here comes back negated, the
        // way a phone's portrait recording reads (a clockwise turn).
        av_display_rotation_set(matrix, double(video.rotationDegrees));
    }
    if (avio_open(&state.format->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(state.format, nullptr) < 0) {
        return false;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    av_frame_get_buffer(frame, 0);
    SwsContext* converter = sws_getContext(encoder->width, encoder->height, AV_PIX_FMT_RGBA,
                                           encoder->width, encoder->height, AV_PIX_FMT_YUV420P,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool written = converter != nullptr;
    for (int index = 0; written && index < video.frames; ++index) {
        const QImage picture =
            video.paint(index, video.size).convertToFormat(QImage::Format_RGBA8888);
        av_frame_make_writable(frame);
        const uint8_t* source[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(converter, source, strides, 0, encoder->height, frame->data, frame->linesize);
        frame->pts = index;
        written = avcodec_send_frame(encoder, frame) >= 0 && state.drain();
    }
    written = written && avcodec_send_frame(encoder, nullptr) >= 0 && state.drain() &&
              av_write_trailer(state.format) >= 0;
    sws_freeContext(converter);
    av_frame_free(&frame);
    return written;
}

QByteArray mp3File(const QByteArray& cover) {
    QByteArray bytes;
    if (!cover.isEmpty()) {
        QByteArray picture;
        picture.append('\0'); // Latin-1 texts
        picture.append(QByteArray("image/jpeg\0", 11));
        picture.append('\x03'); // front cover
        picture.append('\0');   // no description
        picture.append(cover);
        QByteArray frame("APIC");
        appendBigEndian(frame, quint32(picture.size()), 4);
        frame.append("\0\0", 2);
        frame.append(picture);
        bytes.append(QByteArray("ID3\x03\x00\x00", 6));
        const quint32 size = quint32(frame.size());
        // The tag size is written seven bits a byte.
        for (int shift = 21; shift >= 0; shift -= 7) {
            bytes.append(char((size >> shift) & 0x7F));
        }
        bytes.append(frame);
    }
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo: 417-byte frames of silence.
    QByteArray audioFrame(417, '\0');
    audioFrame[0] = char(0xFF);
    audioFrame[1] = char(0xFB);
    audioFrame[2] = char(0x90);
    audioFrame[3] = char(0x04);
    for (int i = 0; i < 40; ++i) {
        bytes.append(audioFrame);
    }
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace orvane::test
