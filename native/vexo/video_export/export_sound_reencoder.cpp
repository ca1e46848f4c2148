#include "native/vexo/video_export/export_sound_reencoder.h"

#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace orvane {
namespace {

constexpr int kExportSampleRate = 44100;
constexpr std::int64_t kExportAudioBitrate = 128'000;

} // namespace

SoundReencoder::SoundReencoder() = default;

SoundReencoder::~SoundReencoder() {
    swr_free(&_resampler);
    if (_fifo) {
        av_audio_fifo_free(_fifo);
    }
}

std::optional<ExportFailure> SoundReencoder::open(ExportMuxer& muxer, const AVStream* in,
                                                  const KeptRange& kept) {
    _decoder = MediaDecoder::open(in);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!_decoder || !codec) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("no sound coder")};
    }
    _output.context = avcodec_alloc_context3(codec);
    AVCodecContext* context = _output.context;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = kExportSampleRate;
    av_channel_layout_default(&context->ch_layout, 2);
    context->bit_rate = kExportAudioBitrate;
    context->time_base = AVRational{1, kExportSampleRate};
    if (muxer.format()->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0) {
        return ExportFailure{kExportSessionFailed, SafeDemuxer::errorText(opened)};
    }
    _output.stream = avformat_new_stream(muxer.format(), nullptr);
    if (!_output.stream || avcodec_parameters_from_context(_output.stream->codecpar, context) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects audio input")};
    }
    _output.stream->time_base = context->time_base;
    _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, context->frame_size);
    _in = in;
    _inStart = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
    _startSeconds = kept.startMs / 1000.0;
    _samplesLeft = std::llround(kept.seconds() * kExportSampleRate);
    return std::nullopt;
}

int SoundReencoder::take(ExportMuxer& muxer, const AVPacket* packet) {
    if (int sent = _decoder->send(packet); sent < 0 && packet) {
        return 0; // a damaged packet of sound is left out
    }
    FrameHolder decoded;
    while (_decoder->receive(decoded.frame) >= 0) {
        const int status = resample(muxer, decoded.frame);
        av_frame_unref(decoded.frame);
        if (status < 0) {
            return status;
        }
    }
    return 0;
}

int SoundReencoder::finish(ExportMuxer& muxer) {
    take(muxer, nullptr);
    if (const int status = encodeQueued(muxer, true); status < 0) {
        return status;
    }
    return _output.encode(muxer, nullptr);
}

int SoundReencoder::resample(ExportMuxer& muxer, const AVFrame* frame) {
    if (!_resampler) {
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&_resampler, &stereo, AV_SAMPLE_FMT_FLTP, kExportSampleRate,
                                const_cast<AVChannelLayout*>(&frame->ch_layout),
                                AVSampleFormat(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(_resampler) < 0) {
            return AVERROR(EINVAL);
        }
    }
    const int capacity = swr_get_out_samples(_resampler, frame->nb_samples);
    if (capacity <= 0) {
        return 0;
    }
    std::vector<float> left(static_cast<std::size_t>(capacity));
    std::vector<float> right(static_cast<std::size_t>(capacity));
    uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(left.data()),
                          reinterpret_cast<uint8_t*>(right.data())};
    const int produced =
        swr_convert(_resampler, planes, capacity, const_cast<const uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    if (produced <= 0) {
        return produced;
    }
    const std::int64_t pts =
        frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    const double at = double(pts - _inStart) * av_q2d(_in->time_base);
    const int skip = at < _startSeconds
                         ? int(std::min<double>(
                               produced, std::llround((_startSeconds - at) * kExportSampleRate)))
                         : 0;
    const int keep = int(std::min<std::int64_t>(produced - skip, _samplesLeft));
    if (keep > 0) {
        void* kept[2] = {left.data() + skip, right.data() + skip};
        av_audio_fifo_write(_fifo, kept, keep);
        _samplesLeft -= keep;
    }
    return encodeQueued(muxer, false);
}

int SoundReencoder::encodeQueued(ExportMuxer& muxer, bool all) {
    const int frameSize = _output.context->frame_size;
    FrameHolder holder;
    AVFrame* frame = holder.frame;
    while (av_audio_fifo_size(_fifo) >= frameSize || (all && av_audio_fifo_size(_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(_fifo));
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kExportSampleRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        if (av_frame_get_buffer(frame, 0) < 0) {
            return AVERROR(ENOMEM);
        }
        av_audio_fifo_read(_fifo, reinterpret_cast<void**>(frame->data), count);
        frame->pts = _written;
        _written += count;
        if (const int status = _output.encode(muxer, frame); status < 0) {
            return status;
        }
    }
    return 0;
}

} // namespace orvane
