#pragma once

#include <QString>

#include <memory>

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
}

namespace orvane {

// Opens `context` for `codec` within the limits of files from others: only the decoders of the
// codecs played here (SafeDemuxer::decoderWhitelist), and no frame past SafeDemuxer::kMaxPixels,
// however big the stream grows mid-file: such a frame is refused before its buffers exist.
// avcodec_open2's status.
int openLimitedDecoder(AVCodecContext* context, const AVCodec* codec);

// One stream's decoder, on FFmpeg's own threads for video. Not thread-safe.
class MediaDecoder {
public:
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Nothing when the stream's codec is not played here, no decoder exists for it or it refuses
    // the stream's parameters. Opened by openLimitedDecoder, video on `videoThreads` threads (0:
    // as many as FFmpeg sees fit).
    static std::unique_ptr<MediaDecoder> open(const AVStream* stream, QString* error = nullptr,
                                              int videoThreads = 0);

    // A negative FFmpeg status when the packet is refused; null drains.
    int send(const AVPacket* packet);
    // The next decoded frame into `frame` (unreferenced first): 0, AVERROR(EAGAIN) when it needs
    // more, AVERROR_EOF when drained.
    int receive(AVFrame* frame);
    // Forgets everything sent (after a seek).
    void flush();
    // Whether the video has grown past the size limits mid-file (a new sequence header with a
    // larger size): its frames are refused from there on, and the caller gives up on the stream.
    bool grewPastLimits() const;

    AVCodecContext* context() const { return _context; }

private:
    MediaDecoder() = default;
    AVCodecContext* _context = nullptr;
};

} // namespace orvane
