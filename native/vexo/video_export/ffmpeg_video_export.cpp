#include "native/vexo/video_export/ffmpeg_video_export.h"

#include "native/vexo/media_toolkit/guarded_work.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_export/export_writers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace orvane {
namespace {

constexpr std::int64_t kMaxExportSide = 8192;

class FfmpegExportJob final : public VideoExportJob {
public:
    void cancel() override { cancelled.store(true); }
    std::atomic<bool> cancelled{false};
};

// The output file while it is written: a free name beside the requested path, created here so
// nothing else can claim it; removed unless it was renamed into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const QString& outPath) : _outPath(outPath) {
        const QFileInfo target(outPath);
        for (int attempt = 0; attempt < 16 && _path.isEmpty(); ++attempt) {
            const QString candidate = target.dir().filePath(
                QStringLiteral(".%1.%2.part")
                    .arg(target.fileName())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            QFile file(candidate);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                _path = candidate;
            }
        }
    }
    ~TemporaryOutput() {
        if (!_path.isEmpty()) {
            QFile::remove(_path);
        }
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const QString& path() const { return _path; }
    bool commit() {
        QFile::remove(_outPath);
        if (!QFile::rename(_path, _outPath)) {
            return false;
        }
        _path.clear();
        return true;
    }

private:
    QString _outPath;
    QString _path;
};

// The size the source is shown at: the stored size, sides exchanged for a quarter turn.
QSize orientedSize(const SafeDemuxer& source) {
    const int rotation = SafeDemuxer::snappedRotation(source.rotationDegrees());
    return rotation % 180 != 0 ? source.storedSize().transposed() : source.storedSize();
}

void runExport(const VideoExportRequest& request, const VideoExportListener& listener,
               const std::atomic<bool>& cancelled) {
    QString refusal;
    const auto source = SafeDemuxer::open(request.path, &refusal);
    if (!source || source->videoStream() < 0) {
        // The text reaches the application's logs and may be shown: the file's name, never
        // where it lies. A refusal of the file's video says why (its size, its codec); any other
        // failure to open is the missing video track.
        const bool videoRefused = !source && refusal.startsWith(QLatin1String("video "));
        const QString why = videoRefused ? refusal : QStringLiteral("no video track");
        listener.failed(QStringLiteral("no_video_track"),
                        why + QStringLiteral(" in ") + QFileInfo(request.path).fileName());
        return;
    }
    const double sourceMs = source->durationSeconds() * 1000.0;
    KeptRange kept;
    kept.startMs = double(std::max<std::int64_t>(0, request.trimStartMs.value_or(0)));
    kept.endMs = std::isfinite(sourceMs)
                     ? std::min(request.trimEndMs ? double(*request.trimEndMs) : sourceMs, sourceMs)
                     : 0;
    if (!(kept.endMs - kept.startMs > 0)) {
        listener.failed(QStringLiteral("bad_trim"), QStringLiteral("empty trim range"));
        return;
    }
    if (request.reencodes() &&
        (*request.outWidth <= 0 || *request.outHeight <= 0 || *request.outWidth > kMaxExportSide ||
         *request.outHeight > kMaxExportSide)) {
        listener.failed(kExportSessionFailed, QStringLiteral("writer rejects video input"));
        return;
    }
    QFile::remove(request.outPath);
    TemporaryOutput output(request.outPath);
    if (output.path().isEmpty()) {
        listener.failed(kExportSessionFailed, QStringLiteral("could not create export session"));
        return;
    }
    QSize written = orientedSize(*source);
    const auto failure =
        request.reencodes()
            ? reencodeKeptRange(*source, request, kept, output.path(), cancelled, listener, written)
            : copyKeptRange(*source, request, kept, output.path(), cancelled, listener);
    if (failure) {
        listener.failed(failure->code, failure->message);
    } else if (cancelled.load()) {
        listener.failed(kExportCancelled, QStringLiteral("export cancelled"));
    } else if (!output.commit()) {
        listener.failed(kExportFailed, QStringLiteral("write failed"));
    } else {
        listener.done({written.width(), written.height(), kept.durationMs()});
    }
}

class FfmpegVideoExportEngine final : public VideoExportEngine {
public:
    FfmpegVideoExportEngine() { _workers.setMaxThreadCount(4); }
    // Going away (the program quits) cancels what still runs instead of waiting for it: each
    // export stops at its next packet or frame and removes its file.
    ~FfmpegVideoExportEngine() override {
        {
            const std::lock_guard lock(_jobsLock);
            for (const auto& running : _jobs) {
                if (const auto job = running.lock()) {
                    job->cancel();
                }
            }
        }
        _workers.waitForDone();
    }

    std::shared_ptr<VideoExportJob> start(const VideoExportRequest& request,
                                          VideoExportListener listener) override {
        auto job = std::make_shared<FfmpegExportJob>();
        {
            const std::lock_guard lock(_jobsLock);
            std::erase_if(
                _jobs, [](const std::weak_ptr<FfmpegExportJob>& held) { return held.expired(); });
            _jobs.push_back(job);
        }
        _workers.start([request, listener = std::move(listener), job] {
            runGuarded([&] { runExport(request, listener, job->cancelled); },
                       [&](const QString& why) { listener.failed(kExportFailed, why); });
        });
        return job;
    }

private:
    // Exports run long: they keep off the process's shared pool, where thumbnails wait.
    QThreadPool _workers;
    std::mutex _jobsLock;
    std::vector<std::weak_ptr<FfmpegExportJob>> _jobs;
};

} // namespace

std::unique_ptr<VideoExportEngine> makeFfmpegVideoExportEngine() {
    return std::make_unique<FfmpegVideoExportEngine>();
}

} // namespace orvane
