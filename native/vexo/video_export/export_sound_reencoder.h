#pragma once

#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_writers.h"

#include <cstdint>
#include <memory>
#include <optional>

extern "C" {
struct AVAudioFifo;
struct SwrContext;
}

namespace orvane {

class MediaDecoder;

// Decoded sound resampled to 44.1 kHz stereo and cut into the AAC encoder's frames, the samples
// before the kept start dropped and none after its end.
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

    int take(ExportMuxer& muxer, const AVPacket* packet);
    int finish(ExportMuxer& muxer);

private:
    int resample(ExportMuxer& muxer, const AVFrame* frame);
    int encodeQueued(ExportMuxer& muxer, bool all);

    std::unique_ptr<MediaDecoder> _decoder;
    EncodedOutput _output;
    SwrContext* _resampler = nullptr;
    AVAudioFifo* _fifo = nullptr;
    const AVStream* _in = nullptr;
    std::int64_t _inStart = 0;
    double _startSeconds = 0;
    std::int64_t _samplesLeft = 0;
    std::int64_t _written = 0;
};

} // namespace orvane
