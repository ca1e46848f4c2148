#pragma once

// Turns one share (caption, chosen chats, files) into send jobs and runs them one at a time over
// the share link: upload, content, sendMessage. It stops at the first failure and waits for the
// user's Retry; a retried job keeps its client message id, so the service never shows it twice.

#include "app/core/dialogs/outgoing_records.h"
#include "app/share/share_payload.h"
#include "app/share/share_uploader.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/x_media_probes.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace proto {
class Content;
}

namespace tovik {

class TovikClient;

enum class ShareJobStatus { queued, uploading, sending, sent, failed };

// "ShareJobStatus.queued" and so on.
QString toString(ShareJobStatus status);

// One message to one chat.
struct ShareJob {
    QString dialogId;
    std::optional<ShareSendItem> item; // none for a text-only message
    QString text;                      // the text, or the caption of a file (may be "")
    ShareJobStatus status = ShareJobStatus::queued;
    std::int64_t sentBytes = 0;
    std::int64_t totalBytes = 0; // 0 until the upload reports a total
    QString clientMessageId;     // drawn on the first run, kept by every retry
};

// Measures a video: its size, length and poster; none when it cannot be read.
using ShareVideoProber =
    std::function<QCoro::Task<std::optional<vexo::XVideoProbeResult>>(QString path)>;
// What a photo's message says of it (size, inline preview); throws when it cannot be read.
using ShareImagePreviewer =
    std::function<QCoro::Task<OutgoingMediaPreview>(QString path, QString name)>;

class ShareSender final : public vexo::Emitter,
                          public vexo::HasWeak,
                          public std::enable_shared_from_this<ShareSender> {
public:
    struct Media {
        ShareVideoProber probeVideo;
        ShareImagePreviewer imagePreview;
        // The private folder that takes the video posters while they upload.
        QString stagingFolder;
    };

    ShareSender(TovikClient& client, std::unique_ptr<ShareUploads> uploader, Media media);
    ~ShareSender() override;

    // The jobs of a share, in order: per target, one per file with the caption on the last, or
    // one text job; jobs with neither a file nor a text are left out.
    static std::vector<ShareJob> jobsFor(const QString& caption, const QStringList& targets,
                                         const std::vector<ShareSendItem>& items);

    // Replaces the jobs and runs them; completes when the run stops.
    QCoro::Task<void> send(QString caption, QStringList targets, std::vector<ShareSendItem> items);
    // Runs again from the failed job; completes at once without one.
    QCoro::Task<void> retry();
    // No further job starts; the upload under way fails.
    void cancel();
    // The client and uploader of a new link; the jobs stay as they are.
    void rebind(TovikClient& client, std::unique_ptr<ShareUploads> uploader);
    // Completes once no run is under way.
    QCoro::Task<void> stopped();
    void dispose() override;

    const std::vector<ShareJob>& jobs() const { return _jobs; }
    const ShareJob* failedJob() const;
    bool done() const { return !_jobs.empty() && _nextIndex >= _jobs.size(); }
    bool running() const { return _running; }
    bool cancelled() const { return _cancelled; }

private:
    QCoro::Task<void> drain();
    QCoro::Task<void> runJob(std::size_t index);
    QCoro::Task<void> runFileJob(std::size_t index);
    QCoro::Task<std::optional<proto::MediaFile>> uploadPoster(QString clientMessageId,
                                                              QByteArray png);
    QCoro::Task<void> sendContent(QString dialogId, QString clientMessageId,
                                  proto::Content content);
    void setStatus(std::size_t index, ShareJobStatus status);

    TovikClient* _client;
    std::unique_ptr<ShareUploads> _uploader;
    Media _media;
    std::vector<ShareJob> _jobs;
    std::size_t _nextIndex = 0;
    bool _running = false;
    bool _cancelled = false;
    vexo::Promise<void> _runEnded;
    // The poster being uploaded, in the staging folder.
    std::optional<QString> _posterPath;
};

} // namespace tovik
