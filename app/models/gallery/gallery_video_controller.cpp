/*
 * Downloads one gallery video and drives a player over the cached copy, reporting both as a single
 * state to listeners. Attaching asks the factory for a fetcher; its finished download opens the
 * player, whose updates then set the state, and detaching or disposing drops both. Coroutines here
 * can resume after a detach, a new attach or destruction, so they hold a weak handle and the
 * attachment's number and check them before touching members. Mute, looping and rate belong to the
 * controller and are given to each new player. A failed attachment stays errored until it is
 * detached and attached again.
 */
#include "app/models/gallery/gallery_video_controller.h"

#include "vexo/src/core/detach.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tovik {
namespace {

// The by-value pointer lives in the coroutine's frame, so the player outlasts the controller until
// its teardown has finished.
QCoro::Task<void> tearDownInBackground(std::shared_ptr<InnerVideoPlayer> player) {
    co_await player->tearDown();
}

} // namespace

VideoPlayerGalleryVideoController::VideoPlayerGalleryVideoController(AttachmentFactory attachments)
    : _attachments(std::move(attachments)) {}

VideoPlayerGalleryVideoController::~VideoPlayerGalleryVideoController() {
    dispose();
}

std::unique_ptr<VideoPlayerGalleryVideoController>
VideoPlayerGalleryVideoController::openRemote(std::shared_ptr<GalleryVideoFiles> files,
                                              GalleryVideoFile file) {
    // The outer lambda runs once per download started, so a restart gets a fresh fetcher; the
    // files object is shared by both lambdas and lives as long as either.
    return std::make_unique<VideoPlayerGalleryVideoController>(
        [files = std::move(files), file = std::move(file)](std::int64_t priority) {
            GalleryVideoAttachment attachment;
            attachment.fetcher = files->download(file, priority);
            attachment.openPlayer =
                [files, fileId = file.fileId]() -> QCoro::Task<std::shared_ptr<InnerVideoPlayer>> {
                // Locals sit in the coroutine's frame, whereas captures sit in the lambda object;
                // the copies keep the wait below independent of that object's lifetime.
                const std::shared_ptr<GalleryVideoFiles> keep = files;
                const QString id = fileId;
                const std::optional<QString> path = co_await keep->cachedFilePath(id);
                // A cache entry may outlive its file, so the disk is checked too. The exception is
                // caught in `openPlayer`, and its UTF-8 text turns back into the same string,
                // which keeps it comparable with `video_errors::missing`.
                if (!path || !QFileInfo(*path).isFile()) {
                    throw std::logic_error(video_errors::missing.toStdString());
                }
                co_return keep->playerFor(*path);
            };
            return attachment;
        });
}

void VideoPlayerGalleryVideoController::attachContent(std::int64_t priority) {
    if (_disposed) {
        return;
    }
    if (!_attached) {
        _attached = true;
        // The number is raised before the download begins: the first attachment is 1 while
        // `_openedFor` is still 0, so its finished download counts as not yet opened.
        ++_attachment;
        _priority = priority;
        _state = PlayerState::loading;
        _error.reset();
        notifyListeners();
        beginRemote();
        return;
    }
    // Attaching again while attached only changes the priority. It is stored even without a
    // fetcher, because `beginRemote` reads it when a download starts.
    if (priority != _priority) {
        _priority = priority;
        if (_fetcher) {
            _fetcher->setPriority(priority);
        }
    }
}

void VideoPlayerGalleryVideoController::detachContent() {
    if (_disposed || !_attached) {
        return;
    }
    // Cleared before the teardown, so a pending `openPlayer` finds its attachment over and leaves
    // the state alone.
    _attached = false;
    tearDownFetcher();
    tearDownPlayer();
    _state = PlayerState::loading;
    _error.reset();
    notifyListeners();
}

void VideoPlayerGalleryVideoController::beginRemote() {
    GalleryVideoAttachment attachment = _attachments(_priority);
    _fetcher = attachment.fetcher;
    // Without a fetcher the controller stays attached and loading.
    if (!_fetcher) {
        return;
    }
    // The listener keeps its own copy of the factory: the check below still needs it.
    _unsubscribe =
        _fetcher->subscribe([this, self = vexo::weak(this), openPlayer = attachment.openPlayer] {
            if (self) {
                onFetcherChanged(openPlayer);
            }
        });
    // A download that settled before anybody listened (a cached file) is read at once.
    if (_fetcher->status() != FileDownloadStatus::downloading) {
        onFetcherChanged(attachment.openPlayer);
    }
}

void VideoPlayerGalleryVideoController::onFetcherChanged(const InnerPlayerFactory& factory) {
    if (_disposed || !_attached || !_fetcher) {
        return;
    }
    switch (_fetcher->status()) {
    case FileDownloadStatus::downloading:
        notifyListeners();
        return;
    case FileDownloadStatus::done:
        // Once per attachment: a later notification of the finished download opens nothing.
        if (_openedFor != _attachment) {
            // Marked before the opening starts, so a notification that arrives while it runs
            // cannot start a second player.
            _openedFor = _attachment;
            vexo::detach(openPlayer(factory));
        }
        return;
    case FileDownloadStatus::cancelled:
        setErrored(video_errors::cancelled);
        return;
    case FileDownloadStatus::failed:
        // The fetcher's own text wins; the general one stands in when it has none.
        setErrored(_fetcher->error().value_or(video_errors::failed));
        return;
    case FileDownloadStatus::preempted:
        // A preempted download is replaced by a new one within the same attachment, at the latest
        // priority. `_attachment` stays the same, so the replacement may still open the player.
        tearDownFetcher();
        beginRemote();
        return;
    }
}

// Takes the factory by value because the caller's reference need not last through the waits. The
// steps are: build the player, listen to it, initialize it, apply the stored settings, then report
// ready.
QCoro::Task<void> VideoPlayerGalleryVideoController::openPlayer(InnerPlayerFactory factory) {
    if (_disposed || !_attached) {
        co_return;
    }
    const auto self = vexo::weak(this);
    const std::uint64_t attachment = _attachment;
    // Tests the weak handle first, since the other conditions read members. Detaching from
    // attachment 1 and attaching again gives 2, so a wait begun under 1 fails here although the
    // controller is attached.
    const auto current = [&self, attachment] {
        return self && !self->_disposed && self->_attached && self->_attachment == attachment;
    };
    std::optional<QString> failure;
    std::shared_ptr<InnerVideoPlayer> player;
    try {
        player = co_await factory();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QString();
    }
    if (!failure) {
        if (!current()) {
            // This player was never stored in `_player`, so `tearDownPlayer` cannot reach it and
            // it has to be torn down here.
            if (player) {
                co_await player->tearDown();
            }
            co_return;
        }
        _player = player;
        _playerListener = player->listen([this, self] {
            if (self) {
                onInnerUpdate();
            }
        });
        try {
            co_await player->initialize();
            // Checked after each wait. Once `_player` was set, a detach has already started the
            // player's teardown, so a plain return is enough.
            if (!current() || self->_player != player) {
                co_return;
            }
            // Settings are read from the members only now, so changes made while the file was
            // downloading or the player initializing are included.
            co_await player->setVolume(_muted ? 0.0 : 1.0);
            if (!current() || self->_player != player) {
                co_return;
            }
            co_await player->setLooping(_looping);
            if (!current() || self->_player != player) {
                co_return;
            }
            co_await player->setPlaybackSpeed(_baseRate);
            if (!current() || self->_player != player) {
                co_return;
            }
            _state = PlayerState::ready;
            notifyListeners();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QString();
        }
    }
    // A failure that belongs to an ended attachment is dropped, so it cannot mark a newer one as
    // errored.
    if (failure && current()) {
        setErrored(*failure);
    }
}

void VideoPlayerGalleryVideoController::onInnerUpdate() {
    if (_disposed || !_player) {
        return;
    }
    // Errors come first, and a missing or empty description becomes the general player error.
    if (_player->hasError()) {
        const std::optional<QString> description = _player->errorDescription();
        setErrored(description && !description->isEmpty() ? *description : video_errors::player);
        return;
    }
    // Keeps an error in place: a later ordinary update from the player must not turn it back into
    // paused or playing.
    if (_state == PlayerState::errored) {
        return;
    }
    if (_player->isInitialized()) {
        // `ready` is set only by `openPlayer`; the first update after that replaces it with
        // playing or paused.
        _state = _player->isPlaying() ? PlayerState::playing : PlayerState::paused;
    } else {
        _state = PlayerState::loading;
    }
    notifyListeners();
}

void VideoPlayerGalleryVideoController::setErrored(QString error) {
    _error = std::move(error);
    _state = PlayerState::errored;
    notifyListeners();
}

void VideoPlayerGalleryVideoController::tearDownFetcher() {
    if (_unsubscribe) {
        // Unsubscribing comes before cancelling, otherwise our own cancel could come back through
        // `onFetcherChanged` as a cancelled error. The exchange empties the member before the
        // call, so a nested teardown finds nothing left to do.
        std::exchange(_unsubscribe, {})();
    }
    if (const auto fetcher = std::exchange(_fetcher, nullptr)) {
        fetcher->cancel();
    }
}

void VideoPlayerGalleryVideoController::tearDownPlayer() {
    if (const auto player = std::exchange(_player, nullptr)) {
        // The listener goes first, so updates sent during the teardown no longer reach this
        // controller.
        if (_playerListener) {
            std::exchange(_playerListener, {})();
        }
        vexo::detach(tearDownInBackground(player));
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::play() {
    // The local pointer keeps the player alive across the wait even if a detach clears `_player`.
    // Unlike pausing and seeking, playing is refused once errored.
    if (const auto player = _player; player && _state != PlayerState::errored) {
        co_await player->play();
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::pause() {
    if (const auto player = _player) {
        co_await player->pause();
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::seekTo(VideoMillis position) {
    if (const auto player = _player) {
        co_await player->seekTo(position);
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::setMuted(bool muted) {
    if (muted == _muted) {
        co_return;
    }
    // Stored before the wait, so a player opened meanwhile starts with the new value. Listeners
    // hear of it only after the volume call, by which time the controller may be gone, hence the
    // weak handle.
    _muted = muted;
    const auto self = vexo::weak(this);
    if (const auto player = _player) {
        co_await player->setVolume(muted ? 0.0 : 1.0);
    }
    if (self && !self->_disposed) {
        notifyListeners();
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::setLooping() {
    if (_looping) {
        co_return;
    }
    // Looping can only be switched on; it then holds for later attachments as well.
    _looping = true;
    if (const auto player = _player) {
        co_await player->setLooping(true);
    }
}

QCoro::Task<void> VideoPlayerGalleryVideoController::setBaseRate(double rate) {
    if (rate == _baseRate) {
        co_return;
    }
    _baseRate = rate;
    // Notifies before the wait, so nothing touches the controller after it.
    notifyListeners();
    if (const auto player = _player) {
        co_await player->setPlaybackSpeed(rate);
    }
}

bool VideoPlayerGalleryVideoController::isInitialized() const {
    return _player && _player->isInitialized();
}

double VideoPlayerGalleryVideoController::aspectRatio() const {
    return _player ? _player->aspectRatio() : 1.0;
}

VideoMillis VideoPlayerGalleryVideoController::position() const {
    return _player ? _player->position() : VideoMillis{0};
}

VideoMillis VideoPlayerGalleryVideoController::duration() const {
    return _player ? _player->duration() : VideoMillis{0};
}

std::vector<GalleryDurationRange> VideoPlayerGalleryVideoController::buffered() const {
    return _player ? _player->buffered() : std::vector<GalleryDurationRange>{};
}

std::optional<double> VideoPlayerGalleryVideoController::loadingProgress() const {
    if (!_fetcher) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> length = _fetcher->contentLength();
    // An unknown or zero length gives no value, which also avoids dividing by zero. With 3 of 12
    // bytes received the answer is 0.25; more bytes than announced still give 1.
    if (!length || *length <= 0) {
        return std::nullopt;
    }
    return std::clamp(static_cast<double>(_fetcher->received()) / static_cast<double>(*length), 0.0,
                      1.0);
}

QWidget* VideoPlayerGalleryVideoController::buildVideoWidget(QWidget* parent) {
    return _player ? _player->buildView(parent) : nullptr;
}

void VideoPlayerGalleryVideoController::dispose() {
    if (_disposed) {
        return;
    }
    // Set before the teardown, so callbacks and resumed coroutines stop at their checks. The
    // destructor calls this too, and the early return makes a second call harmless.
    _disposed = true;
    tearDownFetcher();
    tearDownPlayer();
    GalleryVideoController::dispose();
}

} // namespace tovik
