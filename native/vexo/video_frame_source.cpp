/*
 * Opens a video file and gives single frames of it as upright RGBA images. Opening finds the video
 * stream and prepares a decoder; each frame request then seeks back, decodes forward until a frame
 * falls within kToleranceMs of the wanted time, and scales, converts and turns that frame.
 * Requests share one demuxer, decoder, packet and frame, so calls on one source must not overlap.
 * Exceptions are caught in the two outer functions and come out as an empty result with a reason.
 */
#include "native/vexo/video_frame_source.h"

#include "native/vexo/media_toolkit/guarded_work.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QTransform>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

// Enough packets to decode forward from a key frame a minute before the requested time.
constexpr int kFrameSourceMaxPackets = 20000;

void setFrameSourceError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

bool isQuarterTurn(int degrees) {
    return degrees == 90 || degrees == 270;
}

} // namespace

struct FrameSourceCodec {
    std::unique_ptr<SafeDemuxer> demuxer;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int stream = -1;

    // Runs for half-built objects too, when open() gives up early; FFmpeg's free functions accept
    // null. The decoder goes first, the demuxer afterwards as a member.
    ~FrameSourceCodec() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }

    AVStream* videoStream() const { return demuxer->stream(stream); }

    std::int64_t startTime() const { return demuxer->startTime(stream); }

    // Milliseconds from the stream's start: with a time base of 1/90000 and a start of 9000, a
    // timestamp of 99000 is 90000 ticks, or 1000 ms.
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

class FfmpegFrameSource final : public VideoFrameSource {
public:
    QSize displaySize() const override;
    int rotationDegrees() const override { return _rotation; }
    std::int64_t durationMs() const override { return _durationMs; }
    QImage frameAt(std::int64_t atMs, int maxWidth, QString* error) override;

    static std::unique_ptr<VideoFrameSource> open(const QString& path, QString* error);

private:
    QImage decodeFrameAt(std::int64_t atMs, int maxWidth, QString* error);

    std::unique_ptr<FrameSourceCodec> _codec = std::make_unique<FrameSourceCodec>();
    int _rotation = 0;
    std::int64_t _durationMs = 0;
};

// The probes, thumbnails and the picker read files from others on worker threads: whatever
// leaves the reader as an exception (out of memory included) is a failed read with its reason.
std::unique_ptr<VideoFrameSource> openFfmpegFrameSource(const QString& path, QString* error) {
    std::unique_ptr<VideoFrameSource> opened;
    runGuarded([&] { opened = FfmpegFrameSource::open(path, error); },
               [&](const QString& why) { setFrameSourceError(error, why); });
    return opened;
}

QImage FfmpegFrameSource::frameAt(std::int64_t atMs, int maxWidth, QString* error) {
    QImage frame;
    runGuarded([&] { frame = decodeFrameAt(atMs, maxWidth, error); },
               [&](const QString& why) { setFrameSourceError(error, why); });
    return frame;
}

std::unique_ptr<VideoFrameSource> FfmpegFrameSource::open(const QString& path, QString* error) {
    auto source = std::make_unique<FfmpegFrameSource>();
    FrameSourceCodec& codec = *source->_codec;
    if (!codec.packet || !codec.frame) {
        setFrameSourceError(error, QStringLiteral("out of memory"));
        return nullptr;
    }
    codec.demuxer = SafeDemuxer::open(path, error);
    if (!codec.demuxer) {
        return nullptr;
    }
    codec.stream = codec.demuxer->videoStream();
    if (codec.stream < 0) {
        setFrameSourceError(error, QStringLiteral("no video track"));
        return nullptr;
    }
    const AVStream* stream = codec.videoStream();
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    codec.decoder = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!codec.decoder) {
        setFrameSourceError(error, QStringLiteral("no decoder for the video"));
        return nullptr;
    }
    // The parameters and the thread count have to be in the context before it is opened; the
    // decoder takes its setup data from them.
    avcodec_parameters_to_context(codec.decoder, stream->codecpar);
    codec.decoder->thread_count = 4;
    if (const int status = openLimitedDecoder(codec.decoder, decoder); status < 0) {
        setFrameSourceError(error, SafeDemuxer::errorText(status));
        return nullptr;
    }
    source->_rotation = SafeDemuxer::snappedRotation(codec.demuxer->rotationDegrees());
    source->_durationMs = VideoFrameSource::roundedMs(codec.demuxer->durationSeconds());
    return source;
}

QSize FfmpegFrameSource::displaySize() const {
    const AVCodecParameters* parameters = _codec->videoStream()->codecpar;
    const QSize stored(parameters->width, parameters->height);
    return isQuarterTurn(_rotation) ? stored.transposed() : stored;
}

QImage FfmpegFrameSource::decodeFrameAt(std::int64_t atMs, int maxWidth, QString* error) {
    FrameSourceCodec& codec = *_codec;
    codec.demuxer->seekBackTo(codec.stream, atMs);
    // Drops frames left from the previous request and ends the draining state that reading to the
    // end of the file leaves behind; without it the decoder would take no new packets.
    avcodec_flush_buffers(codec.decoder);

    bool found = false;
    bool draining = false;
    // Each pass reads at most one packet of any stream, so sound packets use up the limit too.
    for (int reads = 0; !found && reads < kFrameSourceMaxPackets; ++reads) {
        if (!draining) {
            const int read = codec.demuxer->read(codec.packet);
            // End of file and a read error are handled alike: the null packet makes the decoder
            // give out the frames it still holds back.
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
            // The first frame inside the window is taken, even if a later one lies closer.
            if (ms >= atMs - kToleranceMs && ms <= atMs + kToleranceMs) {
                found = true;
            } else {
                av_frame_unref(codec.frame);
                // Frames come out in display order, so once one lies beyond the window no later
                // one is expected to fall into it, and the search ends early.
                if (ms > atMs + kToleranceMs) {
                    setFrameSourceError(error, QStringLiteral("no frame near the requested time"));
                    return {};
                }
            }
        }
        // Once drained, the decoder reports its end with AVERROR_EOF; without this exit the loop
        // would spin up to its limit.
        if (draining && !found && received == AVERROR_EOF) {
            break;
        }
    }
    if (!found) {
        setFrameSourceError(error, QStringLiteral("no frame near the requested time"));
        return {};
    }

    AVFrame* frame = codec.frame;
    // The size is checked on the frame itself, before the image is allocated, because it can
    // differ from what the container states.
    if (!SafeDemuxer::sizeAllowed(frame->width, frame->height)) {
        av_frame_unref(frame);
        setFrameSourceError(error, QStringLiteral("video size out of range"));
        return {};
    }
    QSize upright = isQuarterTurn(_rotation) ? QSize(frame->height, frame->width)
                                             : QSize(frame->width, frame->height);
    // The limit applies to the upright width, and a limit of 0 or less keeps the full size.
    // 1920×1080 stored with a quarter turn stands upright at 1080×1920; a limit of 540 makes it
    // 540×960, and the scaler below writes 960×540 before the turn. The height stays at least 1
    // for very flat pictures.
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
    // RGBA is packed into one plane, so the other entries stay empty. The line length comes from
    // the image, since Qt may pad its rows.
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
