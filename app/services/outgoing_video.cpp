// A video from disk, exported first when it carries edits.

#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "app/services/outgoing_media_internal.h"
#include "app/services/video_export_plan.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/files/x_files.h"
#include "vexo/src/media/x_media_probes.h"
#include "vexo/src/media/x_video_exporter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tovik {

namespace {

// Lines name no file: the paths and names of what the user sends stay out of every log.
void outgoingMediaDebug(const QString& line) {
    std::fprintf(stderr, "[media] %s\n", qPrintable(line));
}

constexpr int kVideoPosterWidth = 320;

// The poster of an edited video: its first kept frame, drawn through the crop with the drawing
// over it, as the exporter will draw it.
QCoro::Task<std::optional<QByteArray>> editedVideoPoster(QString file,
                                                         vexo::VideoEditValues edits) {
    // The first kept frame lies at the trim start, or at 0 when the start is not trimmed.
    const std::int64_t atMs = edits.trimStart ? edits.trimStart->count() : 0;
    try {
        std::optional<vexo::XVideoThumbnail> thumbnail;
        // With neither crop nor drawing the frame is shown as it is in the file, so a plain
        // thumbnail at that time is enough.
        if (!edits.crop && !edits.overlay) {
            thumbnail = co_await vexo::XFiles::videoThumbnail(file, atMs, kVideoPosterWidth);
        } else {
            vexo::XFrameRendering rendering;
            if (edits.crop) {
                rendering.transform = edits.crop->transform;
            }
            // At least one of the two is set in this branch, so without a crop the overlay can be
            // read. With both, the crop's output size wins.
            rendering.outWidth = edits.crop ? edits.crop->outputWidth : edits.overlay->width;
            rendering.outHeight = edits.crop ? edits.crop->outputHeight : edits.overlay->height;
            rendering.overlayPath =
                edits.overlay ? std::optional(edits.overlay->path) : std::nullopt;
            thumbnail = co_await vexo::XFiles::videoThumbnail(file, atMs, std::nullopt, rendering,
                                                              kVideoPosterWidth);
        }
        if (thumbnail) {
            co_return thumbnail->png;
        }
        // A missing frame is logged and ends in none, like a thrown error, so the edited video is
        // left without a poster rather than failing at this point.
        outgoingMediaDebug(QStringLiteral("video thumb bake failed: no frame"));
    } catch (const std::exception& error) {
        outgoingMediaDebug(
            QStringLiteral("video thumb bake failed: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return std::nullopt;
}

// Takes the promises and inputs by value, so it does not depend on the media object staying alive.
// When it fails, the error goes to the preview alone and the poster is settled as none, so
// thumbSource() waiters are released too.
QCoro::Task<void> resolveVideoPreview(QString file, std::optional<vexo::VideoEditValues> edits,
                                      vexo::Promise<OutgoingMediaPreview> preview,
                                      vexo::Promise<std::optional<QByteArray>> poster) {
    try {
        // This is the size of the source file even when edits will be exported, since the export
        // has not been made yet.
        const std::int64_t size = QFileInfo(file).size();
        auto probing = vexo::XVideoProbe::probe(file);
        const auto probed = co_await std::move(probing);
        if (!probed) {
            throw std::runtime_error("no video stream");
        }
        std::int64_t durationMs = probed->durationMs;
        std::int64_t width = probed->width;
        std::int64_t height = probed->height;
        std::optional<QByteArray> png = probed->png;
        if (exportsVideoEdits(edits)) {
            const std::int64_t start = edits->trimStart ? edits->trimStart->count() : 0;
            const std::int64_t end = edits->trimEnd ? edits->trimEnd->count() : durationMs;
            // Without a trim end the video's own end counts: 10000 ms trimmed from 4000 gives
            // 6000. The clamp keeps the result between zero and the full length, so an end of 3000
            // with a start of 5000 gives 0 instead of -2000.
            durationMs = std::clamp<std::int64_t>(end - start, 0, durationMs);
            if (edits->crop) {
                width = edits->crop->outputWidth;
                height = edits->crop->outputHeight;
            }
            // Trimming only the end leaves the first frame unchanged, so the probe's picture is
            // kept in that case and no second frame is drawn.
            if (edits->trimStart || edits->crop || edits->overlay) {
                png = co_await editedVideoPoster(file, *edits);
            }
        } else if (!png) {
            outgoingMediaDebug(QStringLiteral("video thumb bake failed: no frame"));
        }
        poster.complete(png);
        preview.complete(videoPreview(static_cast<std::int32_t>(durationMs), size,
                                      static_cast<std::int32_t>(height), png,
                                      static_cast<std::int32_t>(width)));
    } catch (...) {
        poster.complete(std::nullopt);
        preview.fail(std::current_exception());
    }
}

} // namespace

OutgoingVideoFromFile::OutgoingVideoFromFile(QString file, QString name, bool isTemporaryCopy,
                                             std::optional<QByteArray> bookmark,
                                             std::optional<vexo::VideoEditValues> videoEdit)
    : _file(std::move(file))
    , _name(std::move(name))
    , _isTemporaryCopy(isTemporaryCopy)
    , _bookmark(std::move(bookmark))
    , _videoEdit(std::move(videoEdit)) {
    // Starts once the members are set. The coroutine gets copies of the promises, and a copy
    // shares its outcome with the member, which is how preview() and thumbSource() see the
    // results.
    vexo::detach(resolveVideoPreview(_file, _videoEdit, _preview, _poster));
}

QString OutgoingVideoFromFile::fileName() const {
    return _name.isEmpty() ? outgoingLastSegment(_file) : _name;
}

QCoro::Task<OutgoingMediaPreview> OutgoingVideoFromFile::preview() const {
    return _preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingVideoFromFile::thumbSource() const {
    return _poster.result();
}

// Without edits to export, the answer is the source path and `directory` is not used. With edits
// each call runs an export of its own and writes a new file; unlike for photos, the result is not
// remembered.
QCoro::Task<QString> OutgoingVideoFromFile::resolveFile(QString directory) const {
    if (!exportsVideoEdits(_videoEdit)) {
        co_return QString(_file);
    }
    // The time in microseconds goes into the name, so exports started at different moments do not
    // write to the same path.
    const QString outPath =
        QDir(directory).filePath(QStringLiteral("trim_%1.mp4").arg(outgoingNowMicros()));
    const auto session =
        vexo::XVideoExporter::instance().start(videoExportRequest(*_videoEdit, _file, outPath));
    // Kept in the member while the export runs, so that cancel() can reach it.
    _export = session;
    const vexo::XVideoExportResult result = co_await session->result();
    // During the wait cancel() may have emptied the member, or another call may have put its own
    // session there. Only this call's session is cleared, so a newer export stays cancellable.
    if (_export == session) {
        _export.reset();
    }
    co_return result.path;
}

// An exported file counts as temporary even when the source is the user's own; without an export
// the answer is whatever holds for the source.
bool OutgoingVideoFromFile::uploadIsTemporaryCopy() const {
    return _isTemporaryCopy || exportsVideoEdits(_videoEdit);
}

// Names the unexported file together with its edits, so the export can be described again from
// this record alone.
std::optional<PendingSource> OutgoingVideoFromFile::source() const {
    return PendingSource{_file, _isTemporaryCopy, _bookmark, _videoEdit};
}

void OutgoingVideoFromFile::cancel() const {
    // The member is emptied before the session is told to stop, so a second cancel() finds nothing
    // to do and the waiting resolveFile() sees that the session is no longer its to clear.
    if (const auto running = std::exchange(_export, nullptr)) {
        running->cancel();
    }
}

} // namespace tovik
