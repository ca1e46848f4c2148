#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/value.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vexo {

class BinaryMessenger;

// What to make of a local video: the kept range, the sound, and, for a re-encode, the transform
// of the upright frames (3×3, row-major), the output size, the bit rate and a PNG drawn over
// every frame.
struct XVideoExportRequest {
    QString path;
    QString outPath;
    std::optional<std::int64_t> trimStartMs;
    std::optional<std::int64_t> trimEndMs;
    bool removeAudio = false;
    std::optional<std::array<double, 9>> transform;
    std::optional<int> outWidth;
    std::optional<int> outHeight;
    std::optional<std::int64_t> videoBitrate;
    std::optional<QString> overlayPath;

    friend bool operator==(const XVideoExportRequest&, const XVideoExportRequest&) = default;
};

struct XVideoExportResult {
    QString path;
};

// How an export failed: the host's code ("bad_trim", "no_video_track", "cancelled", ...), or
// "start_failed" when the host could not be asked.
class XVideoExportException : public std::runtime_error {
public:
    explicit XVideoExportException(QString code, std::optional<QString> message = std::nullopt);

    const QString& code() const { return _code; }
    const std::optional<QString>& message() const { return _message; }
    // "XVideoExportException(code)" or "XVideoExportException(code: message)".
    QString text() const;

private:
    QString _code;
    std::optional<QString> _message;
};

// One export on the host, from its start until its first "done" or "error" (or a failed start);
// later reports for it change nothing.
class XVideoExportSession {
public:
    std::int64_t id() const { return _id; }
    // The written file, or XVideoExportException.
    QCoro::Task<XVideoExportResult> result() const { return _result.result(); }
    bool isFinished() const { return _result.isCompleted(); }
    // The last progress the host reported, 0 to 1.
    double progress() const { return _progress; }
    // Stops the export: the result fails at once with "cancelled", and the host stops writing and
    // removes what it wrote. Nothing once the session has finished.
    void cancel();

private:
    friend class XVideoExporter;
    explicit XVideoExportSession(std::int64_t id) : _id(id) {}

    std::int64_t _id;
    Promise<XVideoExportResult> _result;
    double _progress = 0;
    // Forgets the session and asks the host to stop it.
    std::function<void()> _stop;
};

// Starts exports on the host ("vexo/video/export") and follows them on its one event stream
// ("vexo/video/export/events"), which every session of this exporter shares.
class XVideoExporter {
public:
    // Without a messenger: the default one.
    explicit XVideoExporter(BinaryMessenger* messenger = nullptr);
    ~XVideoExporter();
    XVideoExporter(const XVideoExporter&) = delete;
    XVideoExporter& operator=(const XVideoExporter&) = delete;

    // Returns at once; failures arrive through the session's result, never from here.
    std::shared_ptr<XVideoExportSession> start(const XVideoExportRequest& request);

    // The "start" arguments: the session id, path, outPath and removeAudio always, the rest only
    // when the request has them.
    static ValueMap startArguments(std::int64_t sessionId, const XVideoExportRequest& request);

    // The exporter on the default messenger.
    static XVideoExporter& instance();

private:
    struct Hub;
    std::shared_ptr<Hub> _hub;
};

} // namespace vexo
