#pragma once

#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// One local video file opened for reading still frames: its first real video stream (cover art
// in audio files does not count), the size it is shown at (the stored size turned by the
// stream's display matrix) and its length. Files from disk are untrusted: they are opened
// through SafeDemuxer, and every decoded frame is checked against the size limits again.
// Not thread-safe; one source per worker job.
class VideoFrameSource {
public:
    // The largest side and area a frame may have; 8K video fits.
    static constexpr int kMaxSide = SafeDemuxer::kMaxSide;
    static constexpr std::int64_t kMaxPixels = SafeDemuxer::kMaxPixels;
    // Any frame within this distance of the requested time will do.
    static constexpr std::int64_t kToleranceMs = 500;

    ~VideoFrameSource();
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    // Nothing when the file cannot be opened, has no video stream, or its stream is refused.
    // `error` (when given) receives why.
    static std::unique_ptr<VideoFrameSource> open(const QString& path, QString* error = nullptr);

    // The upright size: the stored size, sides exchanged for a quarter turn.
    QSize displaySize() const;
    // Clockwise turn, in degrees (0, 90, 180 or 270), that shows the stored pictures upright.
    int rotationDegrees() const { return _rotation; }
    // The length in milliseconds, rounded half away from zero; 0 when the file does not say.
    std::int64_t durationMs() const { return _durationMs; }

    // An upright frame within kToleranceMs of `atMs`, at most `maxWidth` pixels wide when
    // `maxWidth` is positive (the aspect ratio is kept; never enlarged). A null image when no such
    // frame decodes; `error` (when given) receives why.
    QImage frameAt(std::int64_t atMs, int maxWidth = 0, QString* error = nullptr);

    // Milliseconds rounded half away from zero, for a length given in seconds; 0 when not finite.
    static std::int64_t roundedMs(double seconds);

private:
    struct Codec;
    VideoFrameSource();

    std::unique_ptr<Codec> _codec;
    int _rotation = 0;
    std::int64_t _durationMs = 0;
};

} // namespace orvane
