/*
 * Turns one demuxed stream into an opened FFmpeg decoder and passes packets in and frames out of
 * it. Opening checks the stream's codec against the list of played codecs, copies the stream's
 * parameters into a new context and opens that with the size and decoder limits set. After that,
 * send and receive work on the same context, and flush clears it after a jump.
 */
#include "native/vexo/media_toolkit/media_decoder.h"

#include "native/vexo/media_toolkit/safe_demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace orvane {

MediaDecoder::~MediaDecoder() {
    avcodec_free_context(&_context);
}

int openLimitedDecoder(AVCodecContext* context, const AVCodec* codec) {
    AVDictionary* limits = nullptr;
    av_dict_set_int(&limits, "max_pixels", SafeDemuxer::kMaxPixels, 0);
    av_dict_set(&limits, "codec_whitelist", SafeDemuxer::decoderWhitelist(), 0);
    const int status = avcodec_open2(context, codec, &limits);
    av_dict_free(&limits);
    return status;
}

std::unique_ptr<MediaDecoder> MediaDecoder::open(const AVStream* stream, QString* error,
                                                 int videoThreads) {
    // Stores the reason if the caller wants one; the null it returns becomes the empty unique_ptr.
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    // A null stream skips this check and is refused below, where it yields no codec and so no
    // context.
    if (stream && !SafeDemuxer::codecAllowed(stream->codecpar->codec_id)) {
        return fail(QStringLiteral("codec not played here (%1)")
                        .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
    }
    const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    std::unique_ptr<MediaDecoder> decoder(new MediaDecoder());
    decoder->_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder->_context) {
        return fail(QStringLiteral("no decoder for the stream"));
    }
    avcodec_parameters_to_context(decoder->_context, stream->codecpar);
    decoder->_context->pkt_timebase = stream->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Frame and slice threads: a 1080p frame decodes in a few milliseconds on two cores.
        decoder->_context->thread_count = videoThreads;
    }
    // On failure the half-built decoder goes out of scope here, and its destructor frees the
    // context.
    if (const int status = openLimitedDecoder(decoder->_context, codec); status < 0) {
        return fail(SafeDemuxer::errorText(status));
    }
    return decoder;
}

int MediaDecoder::send(const AVPacket* packet) {
    return avcodec_send_packet(_context, packet);
}

int MediaDecoder::receive(AVFrame* frame) {
    av_frame_unref(frame);
    return avcodec_receive_frame(_context, frame);
}

// Also lets a drained decoder take packets again.
void MediaDecoder::flush() {
    avcodec_flush_buffers(_context);
}

// A size still unknown (0×0) does not count as grown, though sizeAllowed would refuse it.
bool MediaDecoder::grewPastLimits() const {
    // The decoder takes on the new size before max_pixels refuses its frames.
    return _context->codec_type == AVMEDIA_TYPE_VIDEO &&
           (_context->width > 0 || _context->height > 0) &&
           !SafeDemuxer::sizeAllowed(_context->width, _context->height);
}

} // namespace orvane
