#pragma once

#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// One local video file opened for reading still frames: its first real video stream (cover art
// in audio files does not count), the size it is shown at (the stored size turned by the
// stream's display matrix) and its length. Files from disk are untrusted: they are opened
// through SafeDemuxer, and every decoded frame is checked against the size limits again.
// Not thread-safe; one source per worker job. The reader lives in the media engine.
class VideoFrameSource {
public:
    // The largest side and area a frame may have; 8K video fits.
    static constexpr int kMaxSide = SafeDemuxer::kMaxSide;
    static constexpr std::int64_t kMaxPixels = SafeDemuxer::kMaxPixels;
    // Any frame within this distance of the requested time will do.
    static constexpr std::int64_t kToleranceMs = 500;

    virtual ~VideoFrameSource() = default;
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    // Nothing when the file cannot be opened, has no video stream, or its stream is refused, or
    // the media engine is missing. `error` (when given) receives why.
    static std::unique_ptr<VideoFrameSource> open(const QString& path, QString* error = nullptr);

    // The upright size: the stored size, sides exchanged for a quarter turn.
    virtual QSize displaySize() const = 0;
    // Clockwise turn, in degrees (0, 90, 180 or 270), that shows the stored pictures upright.
    virtual int rotationDegrees() const = 0;
    // The length in milliseconds, rounded half away from zero; 0 when the file does not say.
    virtual std::int64_t durationMs() const = 0;

    // An upright frame within kToleranceMs of `atMs`, at most `maxWidth` pixels wide when
    // `maxWidth` is positive (the aspect ratio is kept; never enlarged). A null image when no such
    // frame decodes; `error` (when given) receives why.
    virtual QImage frameAt(std::int64_t atMs, int maxWidth = 0, QString* error = nullptr) = 0;

    // Milliseconds rounded half away from zero, for a length given in seconds; 0 when not finite.
    static std::int64_t roundedMs(double seconds) {
        const double ms = seconds * 1000.0;
        return std::isfinite(ms) ? std::llround(ms) : 0;
    }

protected:
    VideoFrameSource() = default;
};

// The reader on FFmpeg's libraries behind the media engine.
std::unique_ptr<VideoFrameSource> openFfmpegFrameSource(const QString& path, QString* error);

} // namespace orvane
