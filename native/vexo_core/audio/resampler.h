#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace orvane::audio {

// Sound of one capture format converted to 16 kHz mono signed 16-bit.
class Resampler {
public:
    virtual ~Resampler() = default;
    // Forgets the sound still inside the filter, for a new capture; false when it cannot.
    virtual bool restart() = 0;
    // Converts `frames` whole input frames; the samples stay valid until the next call.
    virtual std::span<const std::int16_t> convert(const std::byte* data, std::size_t frames) = 0;
};

// Makes the resampler for `spec`, or null when that format cannot be converted.
using ResamplerFactory = std::function<std::unique_ptr<Resampler>(const SampleSpec&)>;

} // namespace orvane::audio
