/*
 * Converts captured sound with a resampler that is reused while the format stays the same, and
 * lays out finished frames as little-endian bytes.
 */
#include "native/vexo_core/audio/pcm_pipeline.h"

#include <bit>

namespace orvane::audio {

int SampleSpec::bytesPerFrame() const {
    const int bytes = format == SampleFormat::U8 ? 1 : format == SampleFormat::S16 ? 2 : 4;
    // Counting at least one channel keeps the result above zero, since CapturePipeline::push
    // divides by it. Stereo s16 gives 2 * 2 = 4 bytes.
    return bytes * std::max(channels, 1);
}

QString SampleSpec::describe() const {
    const char* name = format == SampleFormat::U8    ? "u8"
                       : format == SampleFormat::S16 ? "s16"
                       : format == SampleFormat::S32 ? "s32"
                                                     : "float32";
    return QStringLiteral("%1 Hz, %2 ch, %3").arg(rate).arg(channels).arg(QLatin1String(name));
}

bool PcmConverter::prepare(const SampleSpec& spec, bool fresh) {
    if (_resampler && _spec == spec) {
        // A new capture starts without the tail of the last one still inside the filter.
        return !fresh || _resampler->restart();
    }
    std::unique_ptr<Resampler> made = _makeResampler(spec);
    if (!made) {
        return false;
    }
    // Replaced together and only after success, so the stored format describes the resampler in
    // use.
    _resampler = std::move(made);
    _spec = spec;
    return true;
}

std::span<const std::int16_t> PcmConverter::convert(const std::byte* data, std::size_t frames) {
    return _resampler ? _resampler->convert(data, frames) : std::span<const std::int16_t>();
}

// The returned span points into _frame, so the next finished frame overwrites it.
std::span<const std::byte, kFrameBytes> PcmFramer::littleEndianFrame() {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(_frame.data(), _pending.data(), kFrameBytes);
    } else {
        for (std::size_t i = 0; i < _pending.size(); ++i) {
            // The unsigned copy keeps the bit pattern: -2 becomes 0xfffe, stored as fe, ff.
            const auto sample = std::uint16_t(_pending[i]);
            _frame[2 * i] = std::byte(sample & 0xff);
            _frame[2 * i + 1] = std::byte(sample >> 8);
        }
    }
    return _frame;
}

} // namespace orvane::audio
