#pragma once

#include "app/models/gallery/gallery_video_controller.h"

#include <memory>

namespace vexo {
class XVideoPlayerController;
}

namespace tovik {

// The gallery's player over the host's video player: one controller of one local file, its view
// painting the controller's texture; tearing it down disposes the controller.
class XVideoInnerPlayer final : public InnerVideoPlayer {
public:
    explicit XVideoInnerPlayer(std::unique_ptr<vexo::XVideoPlayerController> controller);
    ~XVideoInnerPlayer() override;

    vexo::XVideoPlayerController& controller() { return *_controller; }

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(VideoMillis position) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setLooping(bool looping) override;
    QCoro::Task<void> setPlaybackSpeed(double speed) override;
    vexo::Unsubscribe listen(std::function<void()> listener) override;
    QCoro::Task<void> tearDown() override;
    QWidget* buildView(QWidget* parent) override;

    bool isInitialized() const override;
    bool isPlaying() const override;
    bool hasError() const override;
    std::optional<QString> errorDescription() const override;
    VideoMillis position() const override;
    VideoMillis duration() const override;
    std::vector<GalleryDurationRange> buffered() const override;
    double aspectRatio() const override;

private:
    std::shared_ptr<vexo::XVideoPlayerController> _controller;
};

} // namespace tovik
