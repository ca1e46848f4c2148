#pragma once

#include "native/vexo/media_runtime.h"
#include "native/vexo/video_player/player_backend.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/host/texture_registry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orvane {

// The player behind one handle of "vexo/video": the backend, the texture it fills, the prepare
// protocol that answers initialize, the handle's events, the end with or without looping and an
// orderly dispose. Main thread only; the backend reports from any thread and every report is
// re-queued here.
class VexoVideoPlayerInstance final : public std::enable_shared_from_this<VexoVideoPlayerInstance> {
public:
    using EventHandler = std::function<void(vexo::ValueMap event)>;

    // Registers the texture at once (its id is -1 when the registry is gone).
    static std::shared_ptr<VexoVideoPlayerInstance>
    create(std::int64_t handle, const std::weak_ptr<vexo::TextureRegistry>& registry,
           std::unique_ptr<PlayerBackend> backend);
    ~VexoVideoPlayerInstance();

    std::int64_t handle() const { return _handle; }
    std::int64_t textureId() const { return _sink->textureId(); }
    bool isDisposed() const { return _disposed; }

    void setEventHandler(EventHandler handler) { _onEvent = std::move(handler); }
    // Opens the local file; called once, right after construction.
    void load(const QString& path);
    // Answers `result` later, on the main queue: ready once the item is ready and its rotation
    // known, decode_failed when it failed (also when it failed before this call), disposed when
    // the player goes first. Every waiting call gets the answer.
    void initialize(vexo::MethodResult result);

    void play();
    void pause();
    void seekTo(std::int64_t positionMs);
    void setLooping(bool loop) { _loopingEnabled = loop; }
    void setVolume(double volume);
    void setPlaybackSpeed(double speed);
    void dispose();

    // Clockwise quarter turns for an angle in degrees: rounded to whole degrees (halves away from
    // zero), taken modulo 360, then whole quarters; an angle that is not a number gives 0.
    static int quarterTurns(double degrees);

private:
    struct Ready {
        QSizeF size;
        std::int64_t durationMs = 0;
        int rotationQuarterTurns = 0;
    };
    struct Failure {
        QString code;
        QString message;
    };
    using Answer = std::variant<Ready, Failure>;

    VexoVideoPlayerInstance(std::int64_t handle, std::unique_ptr<PlayerBackend> backend)
        : _handle(handle), _backend(std::move(backend)) {}

    std::function<void()> onMain(void (VexoVideoPlayerInstance::*change)());
    void statusChanged();
    void bufferingChanged();
    void likelyToKeepUpChanged();
    void rateChanged();
    void playbackEnded();
    void reportBuffering(bool buffering);
    void onReady();
    void answerWaiting(const Answer& answer);
    static void answerLater(std::shared_ptr<vexo::MethodResult> result, Answer answer);
    // The view draws the frames at another size: later frames are made at it.
    void shownSizeChanged();
    void pumpFrame();
    // The pump runs while frames come: playing, or until the frame of the ready item or of a
    // seek has been shown.
    void updatePump();
    void sendState(std::optional<std::int64_t> positionMs = std::nullopt);
    void sendEvent(vexo::ValueMap event);
    std::int64_t currentPositionMs() const;
    vexo::ValueList bufferedRanges() const;

    const std::int64_t _handle;
    std::shared_ptr<vexo::FrameMailbox> _sink;
    std::unique_ptr<PlayerBackend> _backend;
    EventHandler _onEvent;
    bool _hasItem = false;
    std::vector<std::shared_ptr<vexo::MethodResult>> _waiting;
    std::optional<int> _rotationQuarterTurns;
    ScheduledWorkPtr _pumpTimer;
    ScheduledWorkPtr _positionTimer;
    bool _ready = false;
    bool _frameWanted = false;
    bool _disposed = false;
    bool _lastReportedIsPlaying = false;
    bool _lastReportedIsBuffering = false;
    bool _notifiedCompleted = false;
    bool _loopingEnabled = false;
    // The size the backend makes frames at most (device pixels): the view's once it paints.
    QSize _shownSize;
    // The last speed asked for; play starts at it.
    double _speed = 1.0;
};

} // namespace orvane
