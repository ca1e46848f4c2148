/*
 * Turns decoded audio frames into stereo samples of one fixed format and rate. convert() vets each
 * frame, keeps the swresample context while the input's format, rate and layout stay the same, and
 * rebuilds it otherwise. Output lands in a buffer sized once, in the constructor. The remembered
 * input counts only while a context exists, so freeing the context is enough to force a rebuild.
 */
#include "native/vexo/media_toolkit/sound_resampler.h"

#include "native/vexo/media_toolkit/safe_demuxer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace orvane {

SoundResampler::SoundResampler(int format, int sampleRate)
    : _format(format), _sampleRate(sampleRate) {
    int lineSize = 0;
    const auto sampleFormat = static_cast<AVSampleFormat>(format);
    // The rate doubles as the sample count, which makes this one second. Alignment 1 means no
    // padding: 48000 Hz in interleaved 16-bit stereo takes 48000 * 2 * 2 = 192000 bytes.
    const int bytes = av_samples_get_buffer_size(&lineSize, kChannels, sampleRate, sampleFormat, 1);
    _buffer.resize(std::size_t(bytes));
    // The planes point into _buffer, so it must not be resized after this.
    av_samples_fill_arrays(_planes, &lineSize, _buffer.data(), kChannels, sampleRate, sampleFormat,
                           1);
}

SoundResampler::~SoundResampler() {
    swr_free(&_resampler);
    av_channel_layout_uninit(&_inputLayout);
}

void SoundResampler::reset() {
    // swr_free also nulls the pointer, so sameInput() fails and the next frame starts a new
    // context.
    swr_free(&_resampler);
}

bool SoundResampler::sameInput(const AVFrame* frame) const {
    return _resampler && frame->format == _inputFormat && frame->sample_rate == _inputRate &&
           av_channel_layout_compare(&frame->ch_layout, &_inputLayout) == 0;
}

bool SoundResampler::rebuildFor(const AVFrame* frame) {
    swr_free(&_resampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // This FFmpeg takes the input layout by a pointer to non-const; it only reads it.
    AVChannelLayout input = frame->ch_layout;
    if (swr_alloc_set_opts2(&_resampler, &stereo, static_cast<AVSampleFormat>(_format), _sampleRate,
                            &input, static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                            0, nullptr) < 0 ||
        swr_init(_resampler) < 0 || av_channel_layout_copy(&_inputLayout, &frame->ch_layout) < 0) {
        // A context left here could be matched by sameInput() against the input remembered from an
        // earlier frame.
        swr_free(&_resampler);
        return false;
    }
    _inputFormat = frame->format;
    _inputRate = frame->sample_rate;
    return true;
}

int SoundResampler::convert(const AVFrame* frame) {
    const bool known = frame->format > AV_SAMPLE_FMT_NONE && frame->format < AV_SAMPLE_FMT_NB &&
                       av_channel_layout_check(&frame->ch_layout);
    if (!known || frame->nb_samples < 0 ||
        !SafeDemuxer::soundAllowed(frame->sample_rate, frame->ch_layout.nb_channels)) {
        return AVERROR(EINVAL);
    }
    if (!sameInput(frame) && !rebuildFor(frame)) {
        return AVERROR(EINVAL);
    }
    // What the resampler holds counts too: a frame never makes more than the buffer takes.
    const int most = swr_get_out_samples(_resampler, frame->nb_samples);
    // Checked before converting, so a refused frame leaves the context's samples as they were. At
    // 48000 Hz out, 30000 samples at 24000 Hz would make about 60000 and be refused.
    if (most < 0 || most > _sampleRate) {
        return AVERROR(ERANGE);
    }
    return swr_convert(_resampler, _planes, _sampleRate,
                       const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
}

} // namespace orvane
