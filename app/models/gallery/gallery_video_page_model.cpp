/*
 * Drives one video page from three sources of change: the gallery item's flags, the player's state
 * and the auto-hide of the controls. A flag change sets the fetch priority and starts an
 * asynchronous run that unmutes and plays, or pauses and mutes, while player changes decide
 * whether the auto-hide counts the video as playing. Auto-hide and gallery chrome mirror each
 * other, and an equality check on both sides ends the echo. Player commands are detached, so
 * handlers return without waiting, and a generation number marks runs that a later change has
 * overtaken.
 */
#include "app/models/gallery/gallery_video_page_model.h"

#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_pager_model.h"
#include "vexo/src/core/detach.h"

#include <utility>

namespace tovik {
namespace {

// Lets a settings call run on; the page never waits for them and a failure changes nothing.
QCoro::Task<void> swallowing(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

GalleryVideoPageModel::GalleryVideoPageModel(GalleryItemController& item,
                                             GalleryVideoController& video, bool loop)
    : _item(item), _video(video) {
    addDispose(vexo::subscribe(_autoHide, [this] { onAutoHideChanged(); }));
    addDispose(vexo::subscribe(_item, [this] { onItemControllerChange(); }));
    addDispose(vexo::subscribe(_video, [this] { onPlayerState(); }));
    // onPlayerState compares against this, so a player that is ready from the start isn't taken
    // for one that has just become ready; the call at the end starts it if the page is central.
    _lastState = _video.state();
    if (loop) {
        vexo::detach(swallowing(_video.setLooping()));
    }
    onItemControllerChange();
}

GalleryVideoPageModel::~GalleryVideoPageModel() {
    dispose();
}

void GalleryVideoPageModel::dispose() {
    if (_chromeListener) {
        std::exchange(_chromeListener, {})();
    }
    _chrome = nullptr;
    Emitter::dispose();
    _autoHide.dispose();
}

CenterStatusState GalleryVideoPageModel::centerStatus() const {
    return resolveCenterStatus(_central, _video.state(), _video.loadingProgress(),
                               _autoHide.visible());
}

void GalleryVideoPageModel::setChrome(ChromeController* chrome) {
    if (chrome == _chrome) {
        return;
    }
    if (_chromeListener) {
        std::exchange(_chromeListener, {})();
    }
    _chrome = chrome;
    if (_chrome) {
        _chromeListener = vexo::subscribe(*_chrome, [this] { syncAutoHideFromChrome(); });
        syncAutoHideFromChrome();
    }
}

void GalleryVideoPageModel::onItemControllerChange() {
    if (_item.isVisible()) {
        _video.attachContent(_item.isCentral() ? kCentralPriority : kVisiblePriority);
    } else {
        _video.detachContent();
    }
    const std::uint64_t generation = ++_generation;
    _central = _item.isCentral();
    vexo::detach(swallowing(runCentralityOps(generation, _central)));
    syncPlaying();
    notifyListeners();
}

QCoro::Task<void> GalleryVideoPageModel::runCentralityOps(std::uint64_t generation, bool central) {
    const auto self = vexo::weak(this);
    if (central) {
        co_await _video.setMuted(false);
        // The page may be gone or have left the centre during the await, so the weak pointer is
        // tested before any member is read. If a flag change starts run 5 while run 4 is unmuting,
        // run 4 stops here and doesn't play.
        if (self && self->_generation == generation && self->_central) {
            co_await _video.play();
        }
    } else {
        co_await _video.pause();
        if (self && self->_generation == generation) {
            co_await _video.setMuted(true);
        }
    }
}

void GalleryVideoPageModel::onPlayerState() {
    const PlayerState state = _video.state();
    // Only the change into ready starts playback, so further notifications while the player stays
    // ready don't call play again.
    if (state == PlayerState::ready && _lastState != PlayerState::ready && _central) {
        vexo::detach(swallowing(_video.play()));
    }
    _lastState = state;
    syncPlaying();
    notifyListeners();
}

void GalleryVideoPageModel::syncPlaying() {
    _autoHide.setPlaying(_central && _video.state() == PlayerState::playing);
}

void GalleryVideoPageModel::onAutoHideChanged() {
    if (_central && _chrome && _chrome->visible() != _autoHide.visible()) {
        _chrome->setVisible(_autoHide.visible());
    }
    notifyListeners();
}

void GalleryVideoPageModel::syncAutoHideFromChrome() {
    if (!_chrome || _chrome->visible() == _autoHide.visible()) {
        return;
    }
    if (_chrome->visible()) {
        _autoHide.show();
    } else {
        _autoHide.hide();
    }
}

void GalleryVideoPageModel::tapVideoArea() {
    if (_autoHide.visible()) {
        _autoHide.hide();
    } else {
        _autoHide.show();
    }
}

void GalleryVideoPageModel::tapCenterPlayPause() {
    if (_video.state() == PlayerState::playing) {
        vexo::detach(swallowing(_video.pause()));
        return;
    }
    const VideoMillis duration = _video.duration();
    // With a 10000 ms video, a position of 8500 lies past 8000 and playback restarts from zero. A
    // duration of zero skips the seek.
    if (duration > VideoMillis{0} && _video.position() > duration - kRestartWindow) {
        vexo::detach(swallowing(_video.seekTo(VideoMillis{0})));
    }
    vexo::detach(swallowing(_video.play()));
}

void GalleryVideoPageModel::scrubStarted() {
    _autoHide.suspend();
}

void GalleryVideoPageModel::scrubEnded() {
    _autoHide.resume();
    _autoHide.poke();
}

} // namespace tovik
