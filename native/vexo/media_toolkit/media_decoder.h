#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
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

// One stream's decoder, on FFmpeg's own threads for video. Not thread-safe.
class MediaDecoder {
public:
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Nothing when no decoder exists for the stream or it refuses the stream's parameters.
    static std::unique_ptr<MediaDecoder> open(const AVStream* stream, QString* error = nullptr);

    // A negative FFmpeg status when the packet is refused; null drains.
    int send(const AVPacket* packet);
    // The next decoded frame into `frame` (unreferenced first): 0, AVERROR(EAGAIN) when it needs
    // more, AVERROR_EOF when drained.
    int receive(AVFrame* frame);
    // Forgets everything sent (after a seek).
    void flush();

    AVCodecContext* context() const { return _context; }

private:
    MediaDecoder() = default;
    AVCodecContext* _context = nullptr;
};

// Decoded video frames as `QImage::Format_RGB32` (B, G, R, A in memory), at their exact stored
// size: odd widths and heights stay. A frame of another size than the stream's, or over the
// size limits, is refused. Keeps its scaler between frames of one format.
class FrameConverter {
public:
    FrameConverter(int width, int height) : _width(width), _height(height) {}
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // A null image when the frame is refused or cannot be converted.
    QImage convert(const AVFrame* frame);

private:
    int _width;
    int _height;
    int _format = -1;
    SwsContext* _scaler = nullptr;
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
