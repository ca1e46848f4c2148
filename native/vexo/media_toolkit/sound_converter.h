#pragma once

#include "native/vexo/media_toolkit/sound_resampler.h"

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;
}

namespace orvane {

// Decoded sound as interleaved signed 16-bit stereo at 48 kHz, played faster or slower with its
// pitch kept (libavfilter's atempo) when the rate is not 1. Frames are resampled within the bounds
// of SoundResampler.
class SoundConverter {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = SoundResampler::kChannels;

    SoundConverter();
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // The samples of `frame` (any format, layout or rate) at the current rate; empty when the
    // tempo filter holds them back for now. False when the frame is refused or cannot be
    // converted.
    bool convert(const AVFrame* frame, std::vector<std::int16_t>& out);
    // 0.25 to 4; drops what the tempo filter held.
    void setRate(double rate);
    double rate() const { return _rate; }
    // Drops what the resampler and the tempo filter hold (after a seek).
    void reset();

private:
    bool ensureTempo();
    void closeTempo();
    bool stretch(const std::int16_t* samples, int count, std::vector<std::int16_t>& out);

    SoundResampler _resampler;
    double _rate = 1.0;
    AVFilterGraph* _graph = nullptr;
    AVFilterContext* _tempoIn = nullptr;
    AVFilterContext* _tempoOut = nullptr;
    AVFrame* _staging = nullptr;
    AVFrame* _tempoFrame = nullptr;
    std::int64_t _tempoPts = 0;
};

} // namespace orvane
