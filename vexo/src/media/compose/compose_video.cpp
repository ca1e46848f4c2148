/*
 * Runs one clip's preview player from start to release and keeps playback inside the trimmed
 * range. Edit values are stored whether or not a player exists: a running player gets its volume
 * set and its position checked at once, while one started later reads the stored mute during
 * setup. Asynchronous player calls made from plain methods are detached through `quietly`, so
 * their failures do not reach the callers.
 */
#include "vexo/src/media/compose/compose_video.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

namespace vexo {
namespace {

const Logger& composeLogger() {
    static const Logger logger = Log::tag(QStringLiteral("compose"));
    return logger;
}

std::optional<std::int64_t> editMs(const std::optional<Millis>& value) {
    return value ? std::optional<std::int64_t>(value->count()) : std::nullopt;
}

// Runs a player call without waiting; a failing preview player is no error worth showing.
QCoro::Task<void> quietly(QCoro::Task<void> call) {
    try {
        co_await std::move(call);
    } catch (...) {
    }
}

} // namespace

ComposeVideo::ComposeVideo(QString path, PlayerFactory players)
    : _path(std::move(path))
    , _players(players ? std::move(players) : PlayerFactory([](const QString& file) {
        return XVideoPlayerController::file(file);
    })) {}

ComposeVideo::~ComposeVideo() {
    dispose();
}

std::optional<Millis> ComposeVideo::position() const {
    return _player ? std::optional(_player->value().position) : std::nullopt;
}

QCoro::Task<void> ComposeVideo::ensureInitialized() {
    if (_started) {
        co_return;
    }
    // Set before the first await, so a second call during loading returns at once instead of
    // making another player. It stays set after a failure; `release` clears it.
    _started = true;
    _player = _players(_path);
    XVideoPlayerController* player = _player.get();
    const Weak<ComposeVideo> self(this);
    try {
        co_await player->initialize();
        // While suspended, this object may have been destroyed, or its player released or
        // replaced. `self` is tested first because `_player` cannot be read on a destroyed object.
        if (!self.get() || _player.get() != player) {
            co_return;
        }
        co_await player->setLooping(true);
        if (!self.get() || _player.get() != player) {
            co_return;
        }
        // Read after loading, so a mute changed in the meantime still counts.
        co_await player->setVolume(_edit.muted ? 0.0 : 1.0);
        if (!self.get() || _player.get() != player) {
            co_return;
        }
        _playerListener = player->addListener([this] { enforceTrimLoop(); });
        if (_edit.muted) {
            co_await player->play();
        }
    } catch (...) {
        // The entry keeps showing its placeholder.
    }
    if (self.get() && !disposed()) {
        notifyListeners();
    }
}

void ComposeVideo::enforceTrimLoop() {
    if (!_player || !_player->value().isInitialized || (!_edit.trimStart && !_edit.trimEnd)) {
        return;
    }
    moveIntoKeptRange(true);
}

void ComposeVideo::moveIntoKeptRange(bool atEndToo) {
    const Millis start = _edit.trimStart.value_or(Millis(0));
    const Millis position = _player->value().position;
    // With a kept range of 2000 to 5000 ms, playback reaching 5000 jumps back to 2000. After an
    // edit, a position of exactly 5000 stays and 5001 jumps, so the end can be set at the current
    // position without a seek.
    const bool pastEnd =
        _edit.trimEnd && (atEndToo ? position >= *_edit.trimEnd : position > *_edit.trimEnd);
    if (position < start || pastEnd) {
        detach(quietly(_player->seekTo(start)));
    }
}

void ComposeVideo::setVideoEdit(VideoEditValues values) {
    if (values == _edit) {
        return;
    }
    const bool trimOnly =
        values.muted == _edit.muted && values.crop == _edit.crop && values.overlay == _edit.overlay;
    const LogFields fields{{QStringLiteral("trimStartMs"), editMs(values.trimStart)},
                           {QStringLiteral("trimEndMs"), editMs(values.trimEnd)},
                           {QStringLiteral("muted"), values.muted},
                           {QStringLiteral("crop"), values.crop.has_value()},
                           {QStringLiteral("overlay"), values.overlay.has_value()}};
    if (trimOnly) {
        composeLogger().d(QStringLiteral("videoEdit"), fields);
    } else {
        composeLogger().i(QStringLiteral("videoEdit"), fields);
    }
    _edit = std::move(values);
    if (isInitialized()) {
        detach(quietly(_player->setVolume(_edit.muted ? 0.0 : 1.0)));
        moveIntoKeptRange(false);
    }
    notifyListeners();
}

void ComposeVideo::pause() {
    if (_player) {
        detach(quietly(_player->pause()));
    }
}

void ComposeVideo::resume() {
    if (_player) {
        detach(quietly(_player->play()));
    }
}

void ComposeVideo::seekTo(Millis position) {
    if (_player) {
        detach(quietly(_player->seekTo(position)));
    }
}

QCoro::Task<void> ComposeVideo::release() {
    if (!_player) {
        co_return;
    }
    // Taken out of the member before listeners are told, so they already find no player, while the
    // local keeps it alive until `close` finishes. A suspended `ensureInitialized` also sees the
    // changed pointer and stops.
    std::unique_ptr<XVideoPlayerController> player = std::move(_player);
    if (_playerListener) {
        player->removeListener(*_playerListener);
        _playerListener.reset();
    }
    _started = false;
    notifyListeners();
    co_await player->close();
}

void ComposeVideo::dispose() {
    // The destructor calls this again after an explicit dispose, so a second run must do nothing.
    if (disposed()) {
        return;
    }
    if (_player) {
        if (_playerListener) {
            _player->removeListener(*_playerListener);
        }
        _player->dispose();
        _player.reset();
    }
    Emitter::dispose();
}

} // namespace vexo
