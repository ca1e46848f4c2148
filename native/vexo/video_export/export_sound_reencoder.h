#pragma once

#include "native/vexo/media_toolkit/sound_resampler.h"
#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_writers.h"

#include <cstdint>
#include <memory>
#include <optional>

extern "C" {
struct AVAudioFifo;
}

namespace orvane {

class MediaDecoder;

// Decoded sound resampled to 44.1 kHz stereo and cut into the AAC encoder's frames, the samples
// before the kept start dropped and none after its end. Frames are resampled within the bounds of
// SoundResampler: one it refuses is left out, as a damaged packet is.
class SoundReencoder {
public:
    SoundReencoder();
    ~SoundReencoder();
    SoundReencoder(const SoundReencoder&) = delete;
    SoundReencoder& operator=(const SoundReencoder&) = delete;

    std::optional<ExportFailure> open(ExportMuxer& muxer, const AVStream* in,
                                      const KeptRange& kept);

    // Every sample of the kept range has been taken.
    bool filled() const { return _samplesLeft <= 0; }

    // Decodes `packet` and takes the frames that come out; a negative FFmpeg status when writing
    // fails.
    int take(ExportMuxer& muxer, const AVPacket* packet);
    // Takes one decoded frame, of any format, rate and layout.
    int takeFrame(ExportMuxer& muxer, const AVFrame* frame);
    int finish(ExportMuxer& muxer);

private:
    int encodeQueued(ExportMuxer& muxer, bool all);

    std::unique_ptr<MediaDecoder> _decoder;
    EncodedOutput _output;
    SoundResampler _resampler;
    AVAudioFifo* _fifo = nullptr;
    const AVStream* _in = nullptr;
    std::int64_t _inStart = 0;
    double _startSeconds = 0;
    std::int64_t _samplesLeft = 0;
    std::int64_t _written = 0;
};

} // namespace orvane
