/*
 * Exports the kept range by decoding, drawing and encoding it anew: pictures pass from the demuxer
 * through decoder, converter and painter to an H.264 encoder, sound packets go to a separate
 * re-encoder, and both feed one MP4 muxer. Encoders and output streams are set up before the
 * header is written, then a read loop hands out packets by stream. After it the decoder, the
 * picture encoder and the sound are drained in that order, and the trailer closes the file.
 */
#include "native/vexo/frame_composition.h"
#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_export/export_frame_painter.h"
#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_sound_reencoder.h"
#include "native/vexo/video_export/export_writers.h"

#include <QTransform>

#include <algorithm>
#include <optional>

extern "C" {
#include <libavutil/opt.h>
}

namespace orvane {
namespace {

// Tries the average rate first, then r_frame_rate, and rounds to whole pictures per second:
// 30000/1001 is 29.97 and gives 30, while 1/4 rounds to 0 and is raised to 1. A rate above 240 is
// passed over, and 30 stands in when neither fits.
int exportFrameRate(const AVStream* video) {
    for (const AVRational rate : {video->avg_frame_rate, video->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            const double value = av_q2d(rate);
            if (value > 0 && value <= 240) {
                return std::max(1, int(std::lround(value)));
            }
        }
    }
    return 30;
}

} // namespace

// Returns nullopt on success, and `written` is set only then. The request must carry a transform
// and both output sides, since they are dereferenced here and in the painter.
std::optional<ExportFailure>
reencodeKeptRange(SafeDemuxer& source, const VideoExportRequest& request, const KeptRange& kept,
                  const QString& outFile, const std::atomic<bool>& cancelled,
                  const VideoExportListener& listener, QSize& written) {
    const AVStream* video = source.stream(source.videoStream());
    const AVStream* audio = request.removeAudio ? nullptr : source.stream(source.audioStream());
    // The sides were checked against the export's limits before.
    const int width = frame_composition::evenSide(int(*request.outWidth));
    const int height = frame_composition::evenSide(int(*request.outHeight));
    // The "profile" and "preset" options set below are private to this encoder, so another H.264
    // encoder could not simply take its place.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    ExportMuxer muxer;
    if (!muxer.open(outFile, "mp4")) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("could not create writer")};
    }
    auto decoder = MediaDecoder::open(video);
    if (!decoder) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("reader rejects video output")};
    }
    const int rate = exportFrameRate(video);
    EncodedOutput pictures;
    pictures.context = avcodec_alloc_context3(h264);
    AVCodecContext* context = pictures.context;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one output picture, so the timestamps given to the encoder are picture numbers.
    context->time_base = AVRational{1, rate};
    context->framerate = AVRational{rate, 1};
    context->bit_rate = request.videoBitrate.value_or(VideoExportRequest::kDefaultVideoBitrate);
    // At most two seconds between key frames: 60 pictures at a rate of 30.
    context->gop_size = rate * 2;
    // MP4 keeps the codec headers in the stream description, not in the packets. The flag must be
    // set before avcodec_open2(), which produces those headers.
    if (muxer.format()->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(context->priv_data, "profile", "high", 0);
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(context, h264, nullptr) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    pictures.stream = avformat_new_stream(muxer.format(), nullptr);
    // Copied after the encoder is opened, because its extradata does not exist earlier.
    if (!pictures.stream ||
        avcodec_parameters_from_context(pictures.stream->codecpar, context) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    // A wish only: writing the header may settle on another time base, which is why encode()
    // rescales the packets.
    pictures.stream->time_base = context->time_base;
    std::unique_ptr<SoundReencoder> sound;
    if (audio) {
        sound = std::make_unique<SoundReencoder>();
        if (sound->open(muxer, audio, kept)) {
            sound.reset(); // sound that cannot be coded is left out
        }
    }
    // The header describes the streams, so pictures and sound must both have been added by now.
    if (const int started = muxer.start(); started < 0) {
        return ExportFailure{kExportSessionFailed, SafeDemuxer::errorText(started)};
    }

    const QSize stored = source.storedSize();
    FrameConverter converter;
    FramePainter painter(request, width, height);
    const int rotation = SafeDemuxer::snappedRotation(source.rotationDegrees());
    FrameHolder target;
    target.frame->format = AV_PIX_FMT_YUV420P;
    target.frame->width = width;
    target.frame->height = height;
    if (av_frame_get_buffer(target.frame, 0) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    // Both bounds are in the video stream's own time base, so decoded timestamps compare with them
    // directly.
    const std::int64_t videoBase = source.startTime(video->index);
    const std::int64_t startTs = kept.startIn(video, videoBase);
    const std::int64_t endTs = kept.endIn(video, videoBase);
    // Divisor of the progress value, kept above zero for a very short range.
    const double total = std::max(0.001, kept.seconds());
    std::int64_t lastPts = -1;
    bool videoEnded = false;
    std::optional<ExportFailure> refused;
    // The decoder refuses pictures past the limits before they exist; the export with them.
    const auto grewPastLimits = [&] {
        if (!refused && decoder->grewPastLimits()) {
            refused = ExportFailure{kExportFailed, QStringLiteral("video size out of range")};
        }
        return refused.has_value();
    };
    FrameHolder decoded;

    const auto drawDecoded = [&]() -> int {
        while (decoder->receive(decoded.frame) >= 0) {
            const std::int64_t time = decoded.frame->best_effort_timestamp;
            // Pictures before the start are decoded because later ones may be predicted from them,
            // but they are not drawn.
            if (time == AV_NOPTS_VALUE || time < startTs) {
                av_frame_unref(decoded.frame);
                continue;
            }
            // Pictures come out of the decoder in display order, so the first one at or past the
            // end closes the video; the end itself is excluded.
            if (time >= endTs) {
                videoEnded = true;
                av_frame_unref(decoded.frame);
                continue;
            }
            const double seconds = double(time - startTs) * av_q2d(video->time_base);
            QImage image = converter.convert(decoded.frame);
            av_frame_unref(decoded.frame);
            if (image.isNull()) {
                continue;
            }
            // Pictures that changed size are drawn over the stored one: the transform was made
            // for it.
            if (image.size() != stored) {
                image = image.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
            // The rotation is drawn into the pixels, as no display matrix is written to the
            // output.
            if (rotation != 0) {
                image = image.transformed(QTransform().rotate(rotation));
            }
            // The encoder needs rising timestamps. At a rate of 30, pictures at 0.100 s and 0.110
            // s both round to 3, so the second one gets 4.
            const std::int64_t pts =
                std::max<std::int64_t>(lastPts + 1, std::llround(seconds * rate));
            if (!painter.paint(image, target.frame)) {
                return AVERROR(ENOMEM);
            }
            target.frame->pts = lastPts = pts;
            listener.progress(std::min(1.0, seconds / total));
            if (const int status = pictures.encode(muxer, target.frame); status < 0) {
                return status;
            }
        }
        // The loop ends on any negative result, so a refusal for size has to be asked for
        // separately; the negative status then stops the reading loop.
        return grewPastLimits() ? AVERROR(ERANGE) : 0;
    };

    source.seekBackTo(video->index, std::llround(kept.startMs));
    PacketHolder holder;
    AVPacket* packet = holder.packet;
    int status = 0;
    // Reading goes on past the video's end until the sound has its share too.
    while (status >= 0 && !cancelled.load() && !(videoEnded && (!sound || sound->filled())) &&
           source.read(packet) >= 0) {
        if (packet->stream_index == video->index) {
            // A packet the decoder refuses is passed over; if size was the reason, the check after
            // draining still fails the export.
            if (!videoEnded && decoder->send(packet) >= 0) {
                status = drawDecoded();
            }
        } else if (sound && packet->stream_index == audio->index) {
            status = sound->take(muxer, packet);
        }
        av_packet_unref(packet);
    }
    if (cancelled.load()) {
        return ExportFailure{kExportCancelled, QStringLiteral("export cancelled")};
    }
    // A null packet releases the pictures the decoder still holds. They feed the encoder, so the
    // encoder can be drained only afterwards.
    if (status >= 0 && decoder->send(nullptr) >= 0) {
        status = drawDecoded();
    }
    if (status >= 0) {
        status = pictures.encode(muxer, nullptr);
    }
    if (status >= 0 && sound) {
        status = sound->finish(muxer);
    }
    // Comes before the general status check so that the caller gets the size message and not the
    // text for ERANGE.
    if (grewPastLimits()) {
        return refused;
    }
    if (status < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(status)};
    }
    if (const int finished = muxer.finish(); finished < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(finished)};
    }
    written = QSize(width, height);
    return std::nullopt;
}

} // namespace orvane
