#include "native/vexo_core/audio/pcm_pipeline.h"

#include <bit>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace orvane::audio {
namespace {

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

} // namespace

int SampleSpec::bytesPerFrame() const {
    const int bytes = format == SampleFormat::U8 ? 1 : format == SampleFormat::S16 ? 2 : 4;
    return bytes * std::max(channels, 1);
}

QString SampleSpec::describe() const {
    const char* name = format == SampleFormat::U8    ? "u8"
                       : format == SampleFormat::S16 ? "s16"
                       : format == SampleFormat::S32 ? "s32"
                                                     : "float32";
    return QStringLiteral("%1 Hz, %2 ch, %3").arg(rate).arg(channels).arg(QLatin1String(name));
}

PcmConverter::~PcmConverter() {
    swr_free(&_swr);
}

bool PcmConverter::prepare(const SampleSpec& spec, bool fresh) {
    if (_swr && _spec == spec) {
        // A new capture starts without the tail of the last one still inside the filter.
        return !fresh || swr_init(_swr) >= 0;
    }
    SwrContext* made = makeResampler(spec);
    if (!made) {
        return false;
    }
    swr_free(&_swr);
    _swr = made;
    _spec = spec;
    return true;
}

std::span<const std::int16_t> PcmConverter::convert(const std::byte* data, std::size_t frames) {
    if (!_swr || frames == 0 || frames > std::size_t(INT32_MAX / 2)) {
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

std::span<const std::byte, kFrameBytes> PcmFramer::littleEndianFrame() {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(_frame.data(), _pending.data(), kFrameBytes);
    } else {
        for (std::size_t i = 0; i < _pending.size(); ++i) {
            const auto sample = std::uint16_t(_pending[i]);
            _frame[2 * i] = std::byte(sample & 0xff);
            _frame[2 * i + 1] = std::byte(sample >> 8);
        }
    }
    return _frame;
}

} // namespace orvane::audio
