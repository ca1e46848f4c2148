#pragma once

#include "vexo/src/core/frame_ticker.h"

#include <chrono>
#include <functional>

namespace tovik::bench {

// Frames produced by hand, so that a benchmark runs transitions to their end without waiting.
class ManualFrames final : public vexo::FrameTicker {
public:
    vexo::TimerPtr everyFrame(FrameCallback callback) override {
        return _callbacks.add(std::move(callback));
    }
    void afterNextFrame(std::function<void()> callback) override {
        _callbacks.addAfterFrame(std::move(callback));
    }
    bool wantsFrames() const { return _callbacks.wantsFrames(); }
    void frame(std::chrono::microseconds by) {
        _now += by;
        _callbacks.runFrame(_now);
    }
    // Runs every transition to its end.
    void settle() {
        frame(std::chrono::microseconds{0});
        while (wantsFrames()) {
            frame(std::chrono::seconds{1});
        }
    }

private:
    vexo::FrameCallbacks _callbacks;
    std::chrono::microseconds _now{0};
};

} // namespace tovik::bench
