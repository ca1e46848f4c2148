#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// One "start" request of "vexo/video/export", decoded.
struct VideoExportRequest {
    // A 3×3 matrix in row-major order acting on column vectors (x, y, 1) of the upright source
    // picture, in pixels from its top-left corner; the last row takes no part.
    using Transform = std::array<double, 9>;

    static constexpr std::int64_t kDefaultVideoBitrate = 3'000'000;

    std::int64_t sessionId = 0;
    QString path;
    QString outPath;
    std::optional<std::int64_t> trimStartMs;
    std::optional<std::int64_t> trimEndMs;
    bool removeAudio = false;
    std::optional<Transform> transform;
    std::optional<std::int64_t> outWidth;
    std::optional<std::int64_t> outHeight;
    std::optional<std::int64_t> videoBitrate;
    std::optional<QString> overlayPath;

    // Re-encoding is asked for only by a full transform and both output sides; everything else
    // copies the kept range as it is stored.
    bool reencodes() const { return transform && outWidth && outHeight; }
};

// How one export ends well: the file at the request's output path and what it holds.
struct VideoExportDone {
    int width = 0;
    int height = 0;
    std::int64_t durationMs = 0;
};

// What an export reports, from any thread, in this order: progress values (0 to 1), then exactly
// one of `done` and `failed` (an error code of the channel and its message).
struct VideoExportListener {
    std::function<void(double value)> progress;
    std::function<void(const VideoExportDone& done)> done;
    std::function<void(const QString& code, const QString& message)> failed;
};

// One running export. Cancelling makes it end with "cancelled" and leave no file, unless it has
// already ended.
class VideoExportJob {
public:
    virtual ~VideoExportJob() = default;
    virtual void cancel() = 0;
};

// What writes exports: FFmpeg's libraries in the media engine, a fake in tests.
class VideoExportEngine {
public:
    virtual ~VideoExportEngine() = default;
    // Starts the export on a worker of its own and returns at once.
    virtual std::shared_ptr<VideoExportJob> start(const VideoExportRequest& request,
                                                  VideoExportListener listener) = 0;
};

using VideoExportEngineFactory = std::function<VideoExportEngine*()>;

} // namespace orvane
