#pragma once

// Captured sound into the application's frames: any sample format, rate and channel count
// converted to 16 kHz mono signed 16-bit, cut into 20 ms frames of exactly 640 bytes.

#include "native/vexo_core/audio/resampler.h"
#include "native/vexo_core/audio/sound_server.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace orvane::audio {

inline constexpr int kFrameRate = 16000;
inline constexpr int kFrameSamples = 320;
inline constexpr int kFrameBytes = kFrameSamples * 2;

// The resampler from one capture format to 16 kHz mono s16. Above two channels only channel 0
// is kept; one or two channels are mixed down. The same resampler serves while the format stays.
class PcmConverter {
public:
    explicit PcmConverter(ResamplerFactory makeResampler)
        : _makeResampler(std::move(makeResampler)) {}

    // Ready for `spec`: keeps the resampler when the format is the one it has, else makes one.
    // False when none can be made (the earlier one is kept). `fresh` forgets the sound still in
    // the resampler, for a new capture.
    bool prepare(const SampleSpec& spec, bool fresh);
    // Converts `frames` whole input frames; the samples stay valid until the next call.
    std::span<const std::int16_t> convert(const std::byte* data, std::size_t frames);
    const std::optional<SampleSpec>& spec() const { return _spec; }

private:
    ResamplerFactory _makeResampler;
    std::unique_ptr<Resampler> _resampler;
    std::optional<SampleSpec> _spec;
};

// Cuts samples into frames of 320, carrying what does not fill one to the next push.
class PcmFramer {
public:
    template <typename Deliver>
    void push(std::span<const std::int16_t> samples, Deliver&& deliver) {
        while (!samples.empty()) {
            const std::size_t take = std::min(samples.size(), std::size_t(kFrameSamples) - _count);
            std::memcpy(_pending.data() + _count, samples.data(), take * sizeof(std::int16_t));
            _count += take;
            samples = samples.subspan(take);
            if (_count == kFrameSamples) {
                _count = 0;
                deliver(littleEndianFrame());
            }
        }
    }
    void reset() { _count = 0; }

private:
    std::span<const std::byte, kFrameBytes> littleEndianFrame();

    std::array<std::int16_t, kFrameSamples> _pending{};
    std::array<std::byte, kFrameBytes> _frame{};
    std::size_t _count = 0;
};

// The converter and framer of captures, used only on the thread that delivers the samples.
// Captures are told apart by a generation number: a new one starts with no carried samples, and
// samples of another generation than the open one are dropped, so no frame spans a stop.
class CapturePipeline {
public:
    explicit CapturePipeline(ResamplerFactory makeResampler)
        : _converter(std::move(makeResampler)) {}

    // A capture of `generation` opened in `spec`; false when it cannot be converted.
    bool open(std::uint64_t generation, const SampleSpec& spec) {
        const bool fresh = generation != _generation;
        _generation = generation;
        _framer.reset();
        return _converter.prepare(spec, fresh);
    }

    template <typename Deliver>
    void push(std::uint64_t generation, const std::byte* data, std::size_t bytes,
              Deliver&& deliver) {
        const auto& spec = _converter.spec();
        if (generation != _generation || !spec) {
            return;
        }
        const std::size_t frames = bytes / std::size_t(spec->bytesPerFrame());
        _framer.push(_converter.convert(data, frames), deliver);
    }

private:
    PcmConverter _converter;
    PcmFramer _framer;
    std::uint64_t _generation = 0;
};

} // namespace orvane::audio
