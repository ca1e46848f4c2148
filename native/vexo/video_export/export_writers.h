#pragma once

#include "native/vexo/video_export/video_export_engine.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane {

class SafeDemuxer;

inline const QString kExportCancelled = QStringLiteral("cancelled");
inline const QString kExportSessionFailed = QStringLiteral("session_failed");
inline const QString kExportFailed = QStringLiteral("export_failed");

// Why an export stopped before "done": the code and message of its error event.
struct ExportFailure {
    QString code;
    QString message;
};

// The kept part of the source, in milliseconds from each stream's start.
struct KeptRange {
    double startMs = 0;
    double endMs = 0;
    double seconds() const { return (endMs - startMs) / 1000.0; }
    std::int64_t durationMs() const { return std::llround(endMs - startMs); }
    std::int64_t startIn(const AVStream* stream, std::int64_t streamStart) const {
        return streamStart +
               av_rescale_q(std::llround(startMs), AVRational{1, 1000}, stream->time_base);
    }
    std::int64_t endIn(const AVStream* stream, std::int64_t streamStart) const {
        return streamStart +
               av_rescale_q(std::llround(endMs), AVRational{1, 1000}, stream->time_base);
    }
};

// Copies the kept range as stored, from the key frame at or before its start.
std::optional<ExportFailure> copyKeptRange(SafeDemuxer& source, const VideoExportRequest& request,
                                           const KeptRange& kept, const QString& outFile,
                                           const std::atomic<bool>& cancelled,
                                           const VideoExportListener& listener);

// Draws, transforms and re-encodes the kept range; `written` receives the encoded size.
std::optional<ExportFailure> reencodeKeptRange(SafeDemuxer& source,
                                               const VideoExportRequest& request,
                                               const KeptRange& kept, const QString& outFile,
                                               const std::atomic<bool>& cancelled,
                                               const VideoExportListener& listener, QSize& written);

} // namespace orvane
