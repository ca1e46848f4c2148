#pragma once

#include "app/core/files/download_job.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tovik {

// What a video of the gallery is doing. The gallery's controller never reports `idle`; readers
// treat it like `errored` where they hide controls.
enum class PlayerState { idle, loading, ready, playing, paused, errored };

using VideoMillis = std::chrono::milliseconds;

struct GalleryDurationRange {
    VideoMillis start{0};
    VideoMillis end{0};
    friend bool operator==(const GalleryDurationRange&, const GalleryDurationRange&) = default;
};

// The error texts the controller keeps (the page words them in the current language).
namespace video_errors {
inline const QString cancelled = QStringLiteral("video download cancelled");
inline const QString failed = QStringLiteral("video download failed");
inline const QString missing = QStringLiteral("video missing from cache after download");
inline const QString player = QStringLiteral("video player error");
} // namespace video_errors

// One download of the video file, as the controller reads it.
class FileFetcher {
public:
    virtual ~FileFetcher() = default;
    // The listener runs on every change of the download; the result unsubscribes it.
    virtual vexo::Unsubscribe subscribe(std::function<void()> listener) = 0;
    virtual void setPriority(std::int64_t priority) = 0;
    virtual void cancel() = 0;
    virtual FileDownloadStatus status() const = 0;
    // The failure of a failed download, as text; none without one.
    virtual std::optional<QString> error() const = 0;
    virtual std::int64_t received() const = 0;
    virtual std::optional<std::int64_t> contentLength() const = 0;
};

// The player of the downloaded file, as the controller drives it.
class InnerVideoPlayer {
public:
    virtual ~InnerVideoPlayer() = default;
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seekTo(VideoMillis position) = 0;
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> setLooping(bool looping) = 0;
    virtual QCoro::Task<void> setPlaybackSpeed(double speed) = 0;
    // The listener runs on every change of what the player reports; the result removes it.
    virtual vexo::Unsubscribe listen(std::function<void()> listener) = 0;
    virtual QCoro::Task<void> tearDown() = 0;
    // A view that paints the player's frames, owned by `parent`.
    virtual QWidget* buildView(QWidget* parent) = 0;

    virtual bool isInitialized() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool hasError() const = 0;
    virtual std::optional<QString> errorDescription() const = 0;
    virtual VideoMillis position() const = 0;
    virtual VideoMillis duration() const = 0;
    virtual std::vector<GalleryDurationRange> buffered() const = 0;
    virtual double aspectRatio() const = 0;
};

using InnerPlayerFactory = std::function<QCoro::Task<std::shared_ptr<InnerVideoPlayer>>()>;

// One attachment of the content: its download and how to open the player once it is done.
struct GalleryVideoAttachment {
    std::shared_ptr<FileFetcher> fetcher;
    InnerPlayerFactory openPlayer;
};

// The video file on the service.
struct GalleryVideoFile {
    QString fileId;
    QString name;
    QByteArray key;
    QByteArray iv;
    QByteArray checksum;
    // As its message declares it (0: none declared); the download brings no more.
    std::int64_t declaredSize = 0;
};

// What a remote video needs of the account and the host: a prioritised download, the cached
// copy's path once it is done, and a player over a local file.
class GalleryVideoFiles {
public:
    virtual ~GalleryVideoFiles() = default;
    virtual std::shared_ptr<FileFetcher> download(const GalleryVideoFile& file,
                                                  std::int64_t priority) = 0;
    virtual QCoro::Task<std::optional<QString>> cachedFilePath(QString fileId) = 0;
    virtual std::shared_ptr<InnerVideoPlayer> playerFor(const QString& path) = 0;
};

// One video of the gallery as its page and its message view see it: downloaded at the page's
// priority, then played from the file cache. Errors are values (`error()`), never thrown.
class GalleryVideoController : public vexo::Emitter {
public:
    virtual PlayerState state() const = 0;
    virtual const std::optional<QString>& error() const = 0;
    virtual double baseRate() const = 0;
    virtual bool muted() const = 0;

    virtual void attachContent(std::int64_t priority) = 0;
    virtual void detachContent() = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seekTo(VideoMillis position) = 0;
    virtual QCoro::Task<void> setMuted(bool muted) = 0;
    virtual QCoro::Task<void> setLooping() = 0;
    virtual QCoro::Task<void> setBaseRate(double rate) = 0;

    virtual bool isInitialized() const = 0;
    virtual double aspectRatio() const = 0;
    virtual VideoMillis position() const = 0;
    virtual VideoMillis duration() const = 0;
    virtual std::vector<GalleryDurationRange> buffered() const = 0;
    // Received ÷ length of the running download, within 0…1; none before the length is known.
    virtual std::optional<double> loadingProgress() const = 0;
    // The player's view, owned by `parent`; null without a player.
    virtual QWidget* buildVideoWidget(QWidget* parent) = 0;
};

class VideoPlayerGalleryVideoController final : public GalleryVideoController,
                                                public vexo::HasWeak {
public:
    using AttachmentFactory = std::function<GalleryVideoAttachment(std::int64_t priority)>;

    explicit VideoPlayerGalleryVideoController(AttachmentFactory attachments);
    ~VideoPlayerGalleryVideoController() override;

    // A controller of `file`: downloads it through `files` and opens its cached copy. Nothing
    // starts before the first attach.
    static std::unique_ptr<VideoPlayerGalleryVideoController>
    openRemote(std::shared_ptr<GalleryVideoFiles> files, GalleryVideoFile file);

    PlayerState state() const override { return _state; }
    const std::optional<QString>& error() const override { return _error; }
    double baseRate() const override { return _baseRate; }
    bool muted() const override { return _muted; }
    bool looping() const { return _looping; }
    bool attached() const { return _attached; }
    std::int64_t priority() const { return _priority; }

    void attachContent(std::int64_t priority) override;
    void detachContent() override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(VideoMillis position) override;
    QCoro::Task<void> setMuted(bool muted) override;
    QCoro::Task<void> setLooping() override;
    QCoro::Task<void> setBaseRate(double rate) override;

    bool isInitialized() const override;
    double aspectRatio() const override;
    VideoMillis position() const override;
    VideoMillis duration() const override;
    std::vector<GalleryDurationRange> buffered() const override;
    std::optional<double> loadingProgress() const override;
    QWidget* buildVideoWidget(QWidget* parent) override;

    void dispose() override;

private:
    void beginRemote();
    void onFetcherChanged(const InnerPlayerFactory& factory);
    QCoro::Task<void> openPlayer(InnerPlayerFactory factory);
    void onInnerUpdate();
    void setErrored(QString error);
    void tearDownFetcher();
    void tearDownPlayer();

    AttachmentFactory _attachments;
    bool _attached = false;
    bool _disposed = false;
    // Counts attachments, so that a wait that spans a detach and a new attach sees the change.
    std::uint64_t _attachment = 0;
    std::uint64_t _openedFor = 0;
    std::shared_ptr<InnerVideoPlayer> _player;
    vexo::Unsubscribe _playerListener;
    std::shared_ptr<FileFetcher> _fetcher;
    vexo::Unsubscribe _unsubscribe;
    PlayerState _state = PlayerState::loading;
    std::optional<QString> _error;
    bool _muted = false;
    bool _looping = false;
    double _baseRate = 1.0;
    std::int64_t _priority = 0;
};

} // namespace tovik
