#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <vector>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace orvane {

// Decoded video frames as `QImage::Format_RGB32` (B, G, R, A in memory), at their exact size (odd
// widths and heights stay) or smaller, at the size they are shown. A stream's frames may change
// size (screen recordings, calls, VP8 and VP9 at a key frame): each is converted at its own, and
// only a frame over the size limits is refused. Keeps its scaler between frames of one format and
// size, and writes into the buffers of earlier frames once nobody else holds them, so a playing
// video allocates no frame after its first few.
class FrameConverter {
public:
    // Buffers kept for reuse: the frames queued ahead, the one the texture holds, the one shown
    // and the one being converted.
    static constexpr std::size_t kReusedBuffers = 6;

    FrameConverter() = default;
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

    QSize _source;
    int _format = -1;
    QSize _target;
    SwsContext* _scaler = nullptr;
    std::vector<QImage> _buffers;
};

} // namespace orvane
