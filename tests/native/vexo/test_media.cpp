#include "tests/native/vexo/test_media.h"

#include <QBuffer>
#include <QFile>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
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

// One encoded stream of the file being written.
struct EncodedStream {
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;

    ~EncodedStream() { avcodec_free_context(&encoder); }
};

struct EncodeState {
    AVFormatContext* format = nullptr;
    AVPacket* packet = av_packet_alloc();

    ~EncodeState() {
        av_packet_free(&packet);
        if (format) {
            if (format->pb) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    bool drain(EncodedStream& encoded) {
        int status = 0;
        while ((status = avcodec_receive_packet(encoded.encoder, packet)) >= 0) {
            if (encoded.encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                packet->duration = 1; // one frame, so the file's length counts the last one
            }
            av_packet_rescale_ts(packet, encoded.encoder->time_base, encoded.stream->time_base);
            packet->stream_index = encoded.stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
    }

    bool open(EncodedStream& encoded, const AVCodec* codec, AVDictionary** options = nullptr) {
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            encoded.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(encoded.encoder, codec, options) < 0 ||
            avcodec_parameters_from_context(encoded.stream->codecpar, encoded.encoder) < 0) {
            return false;
        }
        encoded.stream->time_base = encoded.encoder->time_base;
        return true;
    }
};

constexpr int kFrameNumberLevels = 5;
constexpr int kFrameNumberStep = 48;

} // namespace

QByteArray jpegWithOrientation(const QImage& image, int orientation, int quality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    // Right after the start-of-image marker.
    return jpeg.left(2) + exifOrientationSegment(orientation) + jpeg.mid(2);
}

QImage frameNumberPicture(int index, QSize size) {
    const int red = index % kFrameNumberLevels;
    const int green = (index / kFrameNumberLevels) % kFrameNumberLevels;
    const int blue = (index / (kFrameNumberLevels * kFrameNumberLevels)) % kFrameNumberLevels;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(red * kFrameNumberStep, green * kFrameNumberStep, blue * kFrameNumberStep));
    for (int y = 0; y < size.height(); ++y) {
        picture.setPixel(size.width() - 1, y, qRgb(255, 255, 255));
    }
    for (int x = 0; x < size.width(); ++x) {
        picture.setPixel(x, size.height() - 1, qRgb(255, 255, 255));
    }
    return picture;
}

std::optional<int> frameNumberOf(QRgb pixel) {
    int index = 0;
    int scale = 1;
    for (const int level : {qRed(pixel), qGreen(pixel), qBlue(pixel)}) {
        const int digit = (level + kFrameNumberStep / 2) / kFrameNumberStep;
        if (digit >= kFrameNumberLevels || std::abs(level - digit * kFrameNumberStep) > 16) {
            return std::nullopt;
        }
        index += digit * scale;
        scale *= kFrameNumberLevels;
    }
    return index;
}

bool writeTestVideo(const QString& path, const TestVideo& video) {
    // The encoders' statistics are no test output.
    av_log_set_level(AV_LOG_ERROR);
    EncodeState state;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&state.format, nullptr, "mp4", file.constData()) < 0) {
        return false;
    }
    EncodedStream picture;
    const bool odd = video.size.width() % 2 != 0 || video.size.height() % 2 != 0;
    if (video.withVideo) {
        const AVCodec* codec = video.codec == TestVideo::Codec::H264
                                   ? avcodec_find_encoder_by_name("libx264")
                                   : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        picture.stream = codec ? avformat_new_stream(state.format, nullptr) : nullptr;
        picture.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!picture.stream || !picture.encoder) {
            return false;
        }
        AVCodecContext* encoder = picture.encoder;
        encoder->width = video.size.width();
        encoder->height = video.size.height();
        // 4:2:0 needs even sides in H.264; a clip with an odd side keeps every sample.
        encoder->pix_fmt =
            video.codec == TestVideo::Codec::H264 && odd ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, video.framesPerSecond};
        encoder->framerate = AVRational{video.framesPerSecond, 1};
        encoder->gop_size = video.keyFrameInterval;
        encoder->max_b_frames = 0;
        encoder->bit_rate = std::int64_t{video.size.width()} * video.size.height() * 4;
        AVDictionary* options = nullptr;
        if (video.codec == TestVideo::Codec::H264) {
            av_dict_set(&options, "preset", "ultrafast", 0);
            av_dict_set(&options, "crf", "18", 0);
        }
        const bool opened = state.open(picture, codec, &options);
        av_dict_free(&options);
        if (!opened) {
            return false;
        }
        if (video.rotationDegrees != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(
                picture.stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            // This muxer stores the matrix transposed: the angle given here comes back negated,
            // the way a phone's portrait recording reads (a clockwise turn).
            av_display_rotation_set(matrix, double(video.rotationDegrees));
        }
    }
    EncodedStream sound;
    if (video.toneHz > 0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        sound.stream = codec ? avformat_new_stream(state.format, nullptr) : nullptr;
        sound.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!sound.stream || !sound.encoder) {
            return false;
        }
        sound.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound.encoder->sample_rate = 48000;
        sound.encoder->bit_rate = 128000;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&sound.encoder->ch_layout, &stereo);
        sound.encoder->time_base = AVRational{1, 48000};
        if (!state.open(sound, codec)) {
            return false;
        }
    }
    if (avio_open(&state.format->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(state.format, nullptr) < 0) {
        return false;
    }

    const double videoSeconds =
        video.withVideo ? double(video.frames) / video.framesPerSecond : 0.0;
    const double soundSeconds = video.soundSeconds > 0 ? video.soundSeconds : videoSeconds;
    const std::int64_t soundSamples = video.toneHz > 0 ? std::int64_t(soundSeconds * 48000) : 0;
    AVFrame* frame = av_frame_alloc();
    AVFrame* samples = av_frame_alloc();
    SwsContext* converter = nullptr;
    if (video.withVideo) {
        frame->format = picture.encoder->pix_fmt;
        frame->width = picture.encoder->width;
        frame->height = picture.encoder->height;
        av_frame_get_buffer(frame, 0);
        converter = sws_getContext(frame->width, frame->height, AV_PIX_FMT_RGBA, frame->width,
                                   frame->height, picture.encoder->pix_fmt, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
    }
    if (video.toneHz > 0) {
        samples->format = AV_SAMPLE_FMT_FLTP;
        samples->nb_samples = sound.encoder->frame_size > 0 ? sound.encoder->frame_size : 1024;
        av_channel_layout_copy(&samples->ch_layout, &sound.encoder->ch_layout);
        samples->sample_rate = 48000;
        av_frame_get_buffer(samples, 0);
    }
    bool written = !video.withVideo || converter != nullptr;
    int nextFrame = video.withVideo ? 0 : video.frames;
    std::int64_t nextSample = 0;
    const double pi = std::acos(-1.0);
    // The two streams go in by time, so the file interleaves them as a recorder would.
    while (written &&
           (nextFrame < (video.withVideo ? video.frames : 0) || nextSample < soundSamples)) {
        const double frameTime = video.withVideo && nextFrame < video.frames
                                     ? double(nextFrame) / video.framesPerSecond
                                     : 1e9;
        const double sampleTime = nextSample < soundSamples ? double(nextSample) / 48000 : 1e9;
        if (frameTime <= sampleTime) {
            const QImage painted = video.paint ? video.paint(nextFrame, video.size)
                                               : frameNumberPicture(nextFrame, video.size);
            const QImage rgba = painted.convertToFormat(QImage::Format_RGBA8888);
            av_frame_make_writable(frame);
            const uint8_t* source[4] = {rgba.constBits(), nullptr, nullptr, nullptr};
            const int strides[4] = {int(rgba.bytesPerLine()), 0, 0, 0};
            sws_scale(converter, source, strides, 0, frame->height, frame->data, frame->linesize);
            frame->pts = nextFrame++;
            written = avcodec_send_frame(picture.encoder, frame) >= 0 && state.drain(picture);
        } else {
            av_frame_make_writable(samples);
            const int count =
                int(std::min<std::int64_t>(samples->nb_samples, soundSamples - nextSample));
            for (int channel = 0; channel < 2; ++channel) {
                auto* data = reinterpret_cast<float*>(samples->data[channel]);
                for (int i = 0; i < samples->nb_samples; ++i) {
                    const double t = double(nextSample + i) / 48000;
                    data[i] = i < count ? float(0.5 * std::sin(2 * pi * video.toneHz * t)) : 0.0f;
                }
            }
            samples->pts = nextSample;
            nextSample += samples->nb_samples;
            written = avcodec_send_frame(sound.encoder, samples) >= 0 && state.drain(sound);
        }
    }
    if (written && video.withVideo) {
        written = avcodec_send_frame(picture.encoder, nullptr) >= 0 && state.drain(picture);
    }
    if (written && video.toneHz > 0) {
        written = avcodec_send_frame(sound.encoder, nullptr) >= 0 && state.drain(sound);
    }
    written = written && av_write_trailer(state.format) >= 0;
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_frame_free(&samples);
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

QByteArray lyingPng(QSize size) {
    const auto pngCrc = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // Width and height sit right after the signature, the chunk length and "IHDR"; the chunk's
    // CRC follows its 13 bytes of data.
    auto put = [&](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            png[offset + i] = char((value >> (24 - 8 * i)) & 0xFF);
        }
    };
    put(16, quint32(size.width()));
    put(20, quint32(size.height()));
    put(29, pngCrc(png.mid(12, 17)));
    return png;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace orvane::test
