#pragma once

#include "vexo/src/video/x_video_player.h"

namespace vexo::test {

// A host player that holds one still video: create answers handle 1 and texture 1, initialize
// the metadata given, every other call succeeds, and no events come. For pictures and
// benchmarks of the view, which take their frames from a mailbox of their own.
class StillVideoBackend final : public XVideoPlayerBackend {
public:
    explicit StillVideoBackend(XVideoPlayerMetadata metadata) : _metadata(metadata) {}

    QCoro::Task<XVideoPlayerCreated> create(QString) override { co_return {1, 1}; }
    QCoro::Task<XVideoPlayerMetadata> initialize(std::int64_t) override {
        // QCoro moves from an lvalue handed to co_return: return a copy for the next caller.
        co_return XVideoPlayerMetadata(_metadata);
    }
    QCoro::Task<void> play(std::int64_t) override { co_return; }
    QCoro::Task<void> pause(std::int64_t) override { co_return; }
    QCoro::Task<void> disposeInstance(std::int64_t) override { co_return; }
    QCoro::Task<void> seekTo(std::int64_t, Millis) override { co_return; }
    QCoro::Task<void> setVolume(std::int64_t, double) override { co_return; }
    QCoro::Task<void> setLooping(std::int64_t, bool) override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(std::int64_t, double) override { co_return; }
    EventSubscription events(std::int64_t, EventHandler, FailureHandler) override { return {}; }

private:
    XVideoPlayerMetadata _metadata;
};

} // namespace vexo::test
