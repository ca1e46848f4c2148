#pragma once

#include "vexo/src/video/x_video_player.h"

namespace vexo {

// The backend over "vexo/video" and the one stream of "vexo/video/events" that every
// controller of this backend shares (opened on first use, each controller keeping the events of
// its own handle).
class MethodChannelXVideoPlayerBackend final : public XVideoPlayerBackend {
public:
    // Without a messenger: the default one at each call.
    explicit MethodChannelXVideoPlayerBackend(BinaryMessenger* messenger = nullptr);
    ~MethodChannelXVideoPlayerBackend() override;

    QCoro::Task<XVideoPlayerCreated> create(QString uri) override;
    QCoro::Task<XVideoPlayerMetadata> initialize(std::int64_t handle) override;
    QCoro::Task<void> play(std::int64_t handle) override;
    QCoro::Task<void> pause(std::int64_t handle) override;
    QCoro::Task<void> disposeInstance(std::int64_t handle) override;
    QCoro::Task<void> seekTo(std::int64_t handle, Millis position) override;
    QCoro::Task<void> setVolume(std::int64_t handle, double volume) override;
    QCoro::Task<void> setLooping(std::int64_t handle, bool looping) override;
    QCoro::Task<void> setPlaybackSpeed(std::int64_t handle, double speed) override;
    EventSubscription events(std::int64_t handle, EventHandler onEvent,
                             FailureHandler onFailure) override;

    // One event map as the stream gives it: the handle and the event, or the failure's text.
    static std::variant<std::pair<std::int64_t, XVideoPlayerEvent>, QString>
    decodeEvent(const Value& event);

private:
    QCoro::Task<Value> invoke(QString method, Value arguments) const;

    BinaryMessenger* _messenger;
    HandleEventStream<XVideoPlayerEvent> _events;
};

} // namespace vexo
