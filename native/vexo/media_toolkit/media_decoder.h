#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;
struct SwrContext;
struct AVFilterGraph;
struct AVFilterContext;
}

namespace orvane {

// Opens `context` for `codec` within the limits of files from others: only the decoders of the
// codecs played here (SafeDemuxer::kDecoderWhitelist), and no frame past SafeDemuxer::kMaxPixels,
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
    // the stream's parameters. Opened by openLimitedDecoder.
    static std::unique_ptr<MediaDecoder> open(const AVStream* stream, QString* error = nullptr);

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

// Decoded video frames as `QImage::Format_RGB32` (B, G, R, A in memory), at their exact stored
// size (odd widths and heights stay) or smaller, at the size they are shown. A frame of another
// size than the stream's, or over the size limits, is refused. Keeps its scaler between frames
// of one format and size, and writes into the buffers of earlier frames once nobody else holds
// them, so a playing video allocates no frame after its first few.
class FrameConverter {
public:
    // Buffers kept for reuse: the frames queued ahead, the one the texture holds, the one shown
    // and the one being converted.
    static constexpr std::size_t kReusedBuffers = 6;

    FrameConverter(int width, int height) : _width(width), _height(height) {}
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // A null image when the frame is refused or cannot be converted. `shown` (device pixels)
    // bounds each side of the result; never enlarged; empty: the stored size.
    QImage convert(const AVFrame* frame, QSize shown = {});

private:
    // The buffer to write the next frame into: a kept one nobody else holds, else a new one
    // (kept while there is room, else `spare`). Null when out of memory.
    QImage* freeBuffer(QSize size, QImage& spare);

    int _width;
    int _height;
    int _format = -1;
    QSize _target;
    SwsContext* _scaler = nullptr;
    std::vector<QImage> _buffers;
};

// Decoded sound as interleaved signed 16-bit stereo at 48 kHz, played faster or slower with its
// pitch kept (libavfilter's atempo) when the rate is not 1.
class SoundConverter {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    SoundConverter();
    ~SoundConverter();
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // The samples of `frame` (any format, layout or rate) at the current rate; empty when the
    // tempo filter holds them back for now. False when the frame cannot be converted.
    bool convert(const AVFrame* frame, std::vector<std::int16_t>& out);
    // 0.25 to 4; drops what the tempo filter held.
    void setRate(double rate);
    double rate() const { return _rate; }
    // Drops what the resampler and the tempo filter hold (after a seek).
    void reset();

private:
    bool ensureResampler(const AVFrame* frame);
    bool ensureTempo();
    void closeTempo();

    SwrContext* _resampler = nullptr;
    int _inputFormat = -1;
    int _inputRate = 0;
    std::uint64_t _inputLayoutKey = 0;
    double _rate = 1.0;
    AVFilterGraph* _graph = nullptr;
    AVFilterContext* _tempoIn = nullptr;
    AVFilterContext* _tempoOut = nullptr;
    AVFrame* _staging = nullptr;
    AVFrame* _tempoFrame = nullptr;
    std::int64_t _tempoPts = 0;
};

} // namespace orvane
