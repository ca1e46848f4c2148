// Captured sound resampled with libswresample: linked into the sound module, and into the
// programs that use the sound code directly.

#include "native/vexo/audio/swr_resampler.h"

#include "native/vexo_core/audio/pcm_pipeline.h"

#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace orvane {
namespace {

using audio::kFrameRate;
using audio::SampleFormat;
using audio::SampleSpec;

std::optional<AVSampleFormat> avFormat(SampleFormat format) {
    switch (format) {
    case SampleFormat::U8:
        return AV_SAMPLE_FMT_U8;
    case SampleFormat::S16:
        return AV_SAMPLE_FMT_S16;
    case SampleFormat::S32:
        return AV_SAMPLE_FMT_S32;
    case SampleFormat::Float32:
        return AV_SAMPLE_FMT_FLT;
    }
    return std::nullopt;
}

// Above two channels the output takes channel 0 alone: a surround or multi-input device's first
// channel is its main one, and mixing them all would sum unrelated inputs.
bool keepOnlyFirstChannel(SwrContext* swr, int channels) {
    std::vector<double> matrix(std::size_t(channels), 0.0);
    matrix[0] = 1.0;
    return swr_set_matrix(swr, matrix.data(), channels) >= 0;
}

SwrContext* makeResampler(const SampleSpec& spec) {
    const auto format = avFormat(spec.format);
    if (!format || spec.rate <= 0 || spec.channels <= 0 || spec.channels > 64) {
        return nullptr;
    }
    AVChannelLayout in{};
    av_channel_layout_default(&in, spec.channels);
    AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kFrameRate, &in, *format, spec.rate, 0,
                            nullptr) < 0) {
        return nullptr;
    }
    // Half the default filter length: still a clean voice band at 16 kHz, at about half the cost
    // per sample (an hour of 48 kHz stereo converts in well under a second).
    av_opt_set_int(swr, "filter_size", 16, 0);
    if ((spec.channels > 2 && !keepOnlyFirstChannel(swr, spec.channels)) || swr_init(swr) < 0) {
        swr_free(&swr);
        return nullptr;
    }
    return swr;
}

class SwrResampler final : public audio::Resampler {
public:
    explicit SwrResampler(SwrContext* swr) : _swr(swr) {}
    ~SwrResampler() override { swr_free(&_swr); }
    SwrResampler(const SwrResampler&) = delete;
    SwrResampler& operator=(const SwrResampler&) = delete;

    bool restart() override { return swr_init(_swr) >= 0; }

    std::span<const std::int16_t> convert(const std::byte* data, std::size_t frames) override {
        if (frames == 0 || frames > std::size_t(INT32_MAX / 2)) {
            return {};
        }
        const int capacity = swr_get_out_samples(_swr, int(frames));
        if (capacity <= 0) {
            return {};
        }
        if (_out.size() < std::size_t(capacity)) {
            _out.resize(std::size_t(capacity));
        }
        auto* out = reinterpret_cast<std::uint8_t*>(_out.data());
        const auto* in = reinterpret_cast<const std::uint8_t*>(data);
        const int converted = swr_convert(_swr, &out, capacity, &in, int(frames));
        return converted > 0 ? std::span<const std::int16_t>(_out.data(), std::size_t(converted))
                             : std::span<const std::int16_t>();
    }

private:
    SwrContext* _swr;
    std::vector<std::int16_t> _out;
};

} // namespace

std::unique_ptr<audio::Resampler> makeSwrResampler(const audio::SampleSpec& spec) {
    SwrContext* swr = makeResampler(spec);
    return swr ? std::make_unique<SwrResampler>(swr) : nullptr;
}

} // namespace orvane

extern "C" __attribute__((visibility("default"))) void
orvane_make_resampler(const orvane::audio::SampleSpec* spec,
                      std::unique_ptr<orvane::audio::Resampler>* resampler) {
    *resampler = orvane::makeSwrResampler(*spec);
}
