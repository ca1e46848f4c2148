#include "native/vexo/video_frame_source.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

// Containers a video to send may come in. Anything else (pictures, text that the demuxers would
// happily show as video, playlists pointing elsewhere) is not a video here.
const char* const kFrameSourceFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,asf,mp3,wav,aac,flac";
// Enough packets to decode forward from a key frame a minute before the requested time.
constexpr int kFrameSourceMaxPackets = 20000;

QString frameSourceError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void setFrameSourceError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

bool frameSizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= VideoFrameSource::kMaxSide &&
           height <= VideoFrameSource::kMaxSide &&
           std::int64_t{width} * height <= VideoFrameSource::kMaxPixels;
}

bool isQuarterTurn(int degrees) {
    return degrees == 90 || degrees == 270;
}

// The clockwise turn, snapped to quarters, that the stream's display matrix asks for.
int displayRotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) {
        return 0;
    }
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) {
        return 0;
    }
    const long quarters = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

int firstRealVideoStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

struct VideoFrameSource::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;

    ~Codec() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    AVStream* videoStream() const { return format->streams[stream]; }

    std::int64_t startTime() const {
        const auto start = videoStream()->start_time;
        return start == AV_NOPTS_VALUE ? 0 : start;
    }

    std::int64_t frameMs(const AVFrame* decoded) const {
        const std::int64_t pts = decoded->best_effort_timestamp;
        std::int64_t sinceStart = 0;
        // Timestamps come from the file: one that cannot be measured from the start is no time.
        if (pts == AV_NOPTS_VALUE || __builtin_sub_overflow(pts, startTime(), &sinceStart)) {
            return 0;
        }
        return av_rescale_q(sinceStart, videoStream()->time_base, AVRational{1, 1000});
    }
};

VideoFrameSource::VideoFrameSource() : _codec(std::make_unique<Codec>()) {}

VideoFrameSource::~VideoFrameSource() = default;

std::int64_t VideoFrameSource::roundedMs(double seconds) {
    const double ms = seconds * 1000.0;
    return std::isfinite(ms) ? std::llround(ms) : 0;
}

std::unique_ptr<VideoFrameSource> VideoFrameSource::open(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        setFrameSourceError(error, QStringLiteral("no file at path"));
        return nullptr;
    }
    std::unique_ptr<VideoFrameSource> source(new VideoFrameSource());
    Codec& codec = *source->_codec;
    codec.format = avformat_alloc_context();
    if (!codec.format || !codec.packet || !codec.frame) {
        setFrameSourceError(error, QStringLiteral("out of memory"));
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFrameSourceFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a path that looks like a URL a path.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int status = avformat_open_input(&codec.format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        setFrameSourceError(error, frameSourceError(status));
        return nullptr;
    }
    if ((status = avformat_find_stream_info(codec.format, nullptr)) < 0) {
        setFrameSourceError(error, frameSourceError(status));
        return nullptr;
    }
    codec.stream = firstRealVideoStream(codec.format);
    if (codec.stream < 0) {
        setFrameSourceError(error, QStringLiteral("no video track"));
        return nullptr;
    }
    const AVStream* stream = codec.videoStream();
    if (!frameSizeAllowed(stream->codecpar->width, stream->codecpar->height)) {
        setFrameSourceError(error, QStringLiteral("video size out of range"));
        return nullptr;
    }
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec.decoder = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec.decoder) {
        setFrameSourceError(error, QStringLiteral("no decoder for the video"));
        return nullptr;
    }
    avcodec_parameters_to_context(codec.decoder, stream->codecpar);
    codec.decoder->thread_count = 4;
    if ((status = avcodec_open2(codec.decoder, decoder, nullptr)) < 0) {
        setFrameSourceError(error, frameSourceError(status));
        return nullptr;
    }
    source->_rotation = displayRotation(stream);
    if (codec.format->duration != AV_NOPTS_VALUE && codec.format->duration > 0) {
        source->_durationMs = roundedMs(double(codec.format->duration) / AV_TIME_BASE);
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        source->_durationMs = roundedMs(double(stream->duration) * av_q2d(stream->time_base));
    }
    return source;
}

QSize VideoFrameSource::displaySize() const {
    const AVCodecParameters* parameters = _codec->videoStream()->codecpar;
    const QSize stored(parameters->width, parameters->height);
    return isQuarterTurn(_rotation) ? stored.transposed() : stored;
}

QImage VideoFrameSource::frameAt(std::int64_t atMs, int maxWidth, QString* error) {
    Codec& codec = *_codec;
    const AVStream* stream = codec.videoStream();
    std::int64_t target = 0;
    const bool seekable = !__builtin_add_overflow(
        codec.startTime(), av_rescale_q(atMs, AVRational{1, 1000}, stream->time_base), &target);
    if (!seekable || av_seek_frame(codec.format, codec.stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(codec.format, codec.stream, codec.startTime(), AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(codec.decoder);

    bool found = false;
    bool draining = false;
    for (int reads = 0; !found && reads < kFrameSourceMaxPackets; ++reads) {
        if (!draining) {
            const int read = av_read_frame(codec.format, codec.packet);
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.decoder, nullptr);
            } else {
                if (codec.packet->stream_index == codec.stream) {
                    avcodec_send_packet(codec.decoder, codec.packet);
                }
                av_packet_unref(codec.packet);
            }
        }
        int received = 0;
        while (!found && (received = avcodec_receive_frame(codec.decoder, codec.frame)) >= 0) {
            const std::int64_t ms = codec.frameMs(codec.frame);
            if (ms >= atMs - kToleranceMs && ms <= atMs + kToleranceMs) {
                found = true;
            } else {
                av_frame_unref(codec.frame);
                if (ms > atMs + kToleranceMs) {
                    setFrameSourceError(error, QStringLiteral("no frame near the requested time"));
                    return {};
                }
            }
        }
        if (draining && !found && received == AVERROR_EOF) {
            break;
        }
    }
    if (!found) {
        setFrameSourceError(error, QStringLiteral("no frame near the requested time"));
        return {};
    }

    AVFrame* frame = codec.frame;
    if (!frameSizeAllowed(frame->width, frame->height)) {
        av_frame_unref(frame);
        setFrameSourceError(error, QStringLiteral("video size out of range"));
        return {};
    }
    QSize upright = isQuarterTurn(_rotation) ? QSize(frame->height, frame->width)
                                             : QSize(frame->width, frame->height);
    if (maxWidth > 0 && upright.width() > maxWidth) {
        const double scale = double(maxWidth) / upright.width();
        upright = QSize(maxWidth, std::max(1, int(std::lround(upright.height() * scale))));
    }
    const QSize stored = isQuarterTurn(_rotation) ? upright.transposed() : upright;
    QImage image(stored, QImage::Format_RGBA8888);
    SwsContext* scaler = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), stored.width(),
        stored.height(), AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler || image.isNull()) {
        sws_freeContext(scaler);
        av_frame_unref(frame);
        setFrameSourceError(error, QStringLiteral("could not convert the frame"));
        return {};
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    av_frame_unref(frame);
    if (_rotation != 0) {
        image = image.transformed(QTransform().rotate(_rotation));
    }
    return image;
}

} // namespace orvane
