#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
struct AVFrame;
struct SwrContext;
}

namespace orvane {

// Decoded sound of any format, rate and layout resampled to stereo in one sample format and
// rate, the resampler made anew whenever a frame's format, rate or layout differs from the last
// one's. Sound from others is bounded: a frame outside the bounds of sound played here
// (SafeDemuxer::soundAllowed), or one that would make more than a second of output, is refused,
// so the output never needs more than the one second's buffer it holds. Not thread-safe.
class SoundResampler {
public:
    static constexpr int kChannels = 2;

    // `format` is an AVSampleFormat.
    SoundResampler(int format, int sampleRate);
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    // Resamples `frame`: the count of samples made (none while the resampler holds them back),
    // or a negative FFmpeg status when the frame is refused. They stay in planes() until the
    // next call.
    int convert(const AVFrame* frame);
    // The output: one plane per channel for a planar format, else one of interleaved samples.
    std::uint8_t* const* planes() const { return _planes; }
    // Forgets what the resampler holds (after a seek).
    void reset();

private:
    bool sameInput(const AVFrame* frame) const;
    bool rebuildFor(const AVFrame* frame);

    int _format;
    int _sampleRate;
    std::vector<std::uint8_t> _buffer;
    std::uint8_t* _planes[kChannels] = {};
    SwrContext* _resampler = nullptr;
    int _inputFormat = -1;
    int _inputRate = 0;
    AVChannelLayout _inputLayout{};
};

} // namespace orvane
