/*
 * Forwards the gallery's playback calls to one vexo video controller and reads the state back from
 * that controller's current value, so no playback state is kept here. Each asynchronous call
 * copies the shared pointer into its own coroutine frame and awaits through that copy. The
 * destructor disposes the controller even while such a copy still keeps the object in memory.
 */
#include "app/pages/gallery/gallery_video_player.h"

#include "vexo/src/video/x_video_player.h"
#include "vexo/src/video/x_video_player_view.h"

namespace tovik {

// Turns sole ownership into shared ownership, which the coroutines below rely on. The pointer must
// not be null: the destructor and the getters dereference it unchecked.
XVideoInnerPlayer::XVideoInnerPlayer(std::unique_ptr<vexo::XVideoPlayerController> controller)
    : _controller(std::move(controller)) {}

XVideoInnerPlayer::~XVideoInnerPlayer() {
    _controller->dispose();
}

QCoro::Task<void> XVideoInnerPlayer::initialize() {
    // The controller outlives a teardown that happens while this call waits.
    const auto controller = _controller;
    co_await controller->initialize();
}

QCoro::Task<void> XVideoInnerPlayer::play() {
    const auto controller = _controller;
    co_await controller->play();
}

QCoro::Task<void> XVideoInnerPlayer::pause() {
    const auto controller = _controller;
    co_await controller->pause();
}

QCoro::Task<void> XVideoInnerPlayer::seekTo(VideoMillis position) {
    const auto controller = _controller;
    co_await controller->seekTo(position);
}

QCoro::Task<void> XVideoInnerPlayer::setVolume(double volume) {
    const auto controller = _controller;
    co_await controller->setVolume(volume);
}

QCoro::Task<void> XVideoInnerPlayer::setLooping(bool looping) {
    const auto controller = _controller;
    co_await controller->setLooping(looping);
}

QCoro::Task<void> XVideoInnerPlayer::setPlaybackSpeed(double speed) {
    const auto controller = _controller;
    co_await controller->setPlaybackSpeed(speed);
}

vexo::Unsubscribe XVideoInnerPlayer::listen(std::function<void()> listener) {
    return vexo::subscribe(*_controller, std::move(listener));
}

// Closes the controller and lets the caller wait for the end of it, which the destructor cannot
// do.
QCoro::Task<void> XVideoInnerPlayer::tearDown() {
    const auto controller = _controller;
    co_await controller->close();
}

QWidget* XVideoInnerPlayer::buildView(QWidget* parent) {
    return _controller->buildPlayer(parent);
}

bool XVideoInnerPlayer::isInitialized() const {
    return _controller->value().isInitialized;
}

bool XVideoInnerPlayer::isPlaying() const {
    return _controller->value().isPlaying;
}

// Goes by the presence of a description, not its text, so an empty description still counts as an
// error.
bool XVideoInnerPlayer::hasError() const {
    return _controller->value().errorDescription.has_value();
}

std::optional<QString> XVideoInnerPlayer::errorDescription() const {
    return _controller->value().errorDescription;
}

VideoMillis XVideoInnerPlayer::position() const {
    return _controller->value().position;
}

VideoMillis XVideoInnerPlayer::duration() const {
    return _controller->value().duration;
}

// Converts each range to the gallery's own type in the controller's order; with nothing buffered
// the result is empty.
std::vector<GalleryDurationRange> XVideoInnerPlayer::buffered() const {
    std::vector<GalleryDurationRange> ranges;
    for (const vexo::XDurationRange& range : _controller->value().buffered) {
        ranges.push_back({range.start, range.end});
    }
    return ranges;
}

double XVideoInnerPlayer::aspectRatio() const {
    return _controller->value().aspectRatio();
}

} // namespace tovik
