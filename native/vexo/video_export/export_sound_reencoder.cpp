/*
 * Turns source sound packets into AAC packets of the output: take() decodes, takeFrame()
 * resamples, trims to the kept range and appends to a FIFO, and encodeQueued() cuts the FIFO into
 * frames of the encoder's size. open() must succeed first, and before the muxer writes its header,
 * since it adds a stream; finish() comes last and flushes what remains. Source timestamps serve to
 * find the kept start, while output timestamps are counted from the samples written.
 */
#include "native/vexo/video_export/export_sound_reencoder.h"

#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace orvane {
namespace {

constexpr int kExportSampleRate = 44100;
constexpr std::int64_t kExportAudioBitrate = 128'000;

// The AAC coder can search for minutes over one frame that holds samples past full scale or not
// numbers at all, which a file's float sound may carry: such samples are held to full scale, or
// silenced.
void holdToFullScale(float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        const float sample = samples[i];
        samples[i] = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
    }
}

} // namespace

// Planar float is also the format of the FIFO and the encoder, so samples move between them
// without another conversion.
SoundReencoder::SoundReencoder() : _resampler(AV_SAMPLE_FMT_FLTP, kExportSampleRate) {}

SoundReencoder::~SoundReencoder() {
    if (_fifo) {
        av_audio_fifo_free(_fifo);
    }
}

// Returns nullopt on success. `in` is kept as a borrowed pointer for its time base, so its demuxer
// must outlive this object.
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
    // Only the initial capacity: av_audio_fifo_write() enlarges the FIFO when a resampled frame
    // needs more room.
    _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, context->frame_size);
    _in = in;
    _inStart = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
    _startSeconds = kept.startMs / 1000.0;
    // The budget of samples still to take, which filled() tests: 2.5 seconds make 110250.
    _samplesLeft = std::llround(kept.seconds() * kExportSampleRate);
    return std::nullopt;
}

int SoundReencoder::take(ExportMuxer& muxer, const AVPacket* packet) {
    // A null packet starts the draining of the decoder, and the frames it still holds are then
    // received below.
    if (int sent = _decoder->send(packet); sent < 0 && packet) {
        return 0; // a damaged packet of sound is left out
    }
    FrameHolder decoded;
    while (_decoder->receive(decoded.frame) >= 0) {
        const int status = takeFrame(muxer, decoded.frame);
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

int SoundReencoder::takeFrame(ExportMuxer& muxer, const AVFrame* frame) {
    const int produced = _resampler.convert(frame);
    if (produced <= 0) {
        return 0; // held back by the resampler, or refused and left out
    }
    const std::int64_t pts =
        frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    const double at = (double(pts) - double(_inStart)) * av_q2d(_in->time_base);
    // Samples before the kept start are dropped; the timestamps come from the file, so the count
    // is measured in doubles and held to what the frame made.
    const double early = std::isfinite(at) ? (_startSeconds - at) * kExportSampleRate : 0.0;
    // With the kept start at 10 s, a frame at 9.99 s that made 1024 samples skips 441 and keeps
    // 583; at 9.9 s the 4410 early samples are held to 1024 and the whole frame goes. The clamp
    // comes before the cast because converting a double outside int's range is undefined.
    const int skip = int(std::clamp(std::round(early), 0.0, double(produced)));
    // Cuts the end of the range: once the budget is used up, later frames add nothing.
    const int keep = int(std::min<std::int64_t>(produced - skip, _samplesLeft));
    if (keep > 0) {
        float* const* planes = reinterpret_cast<float* const*>(_resampler.planes());
        holdToFullScale(planes[0] + skip, keep);
        holdToFullScale(planes[1] + skip, keep);
        void* kept[2] = {planes[0] + skip, planes[1] + skip};
        if (av_audio_fifo_write(_fifo, kept, keep) < keep) {
            return AVERROR(ENOMEM);
        }
        _samplesLeft -= keep;
    }
    return encodeQueued(muxer, false);
}

// Only the last frame sent to the encoder may be shorter than frame_size, so a remainder waits in
// the FIFO until finish() passes `all`. With 2500 samples queued and a frame size of 1024, two
// frames go out and 452 samples stay.
int SoundReencoder::encodeQueued(ExportMuxer& muxer, bool all) {
    const int frameSize = _output.context->frame_size;
    FrameHolder holder;
    AVFrame* frame = holder.frame;
    while (av_audio_fifo_size(_fifo) >= frameSize || (all && av_audio_fifo_size(_fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(_fifo));
        // Drops the reference to the previous buffer, which the encoder may still hold, and resets
        // the fields, so they are set again for each frame.
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kExportSampleRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        if (av_frame_get_buffer(frame, 0) < 0) {
            return AVERROR(ENOMEM);
        }
        av_audio_fifo_read(_fifo, reinterpret_cast<void**>(frame->data), count);
        // The encoder's time base is one sample, so the running count is the timestamp: 0, 1024,
        // 2048 for frames of 1024.
        frame->pts = _written;
        _written += count;
        if (const int status = _output.encode(muxer, frame); status < 0) {
            return status;
        }
    }
    return 0;
}

} // namespace orvane
