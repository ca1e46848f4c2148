#pragma once

#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tovik::test {

// Frames on the real event loop whose times move on by one display frame each, however late a
// loaded machine runs them: an animation then shows every one of its frames instead of jumping
// to its end in the first frame a starved loop gets to. Installed as the process's frame ticker
// from construction until `uninstall`, which gives the process its previous ticker back: frames
// already asked for still come, on the clock, so nothing waits on this ticker past the test.
class SteppedFrameTicker final : public vexo::FrameTicker {
public:
    static constexpr std::chrono::microseconds kStep{16'667};

    SteppedFrameTicker()
        : _time(vexo::clock().monotonic())
        , _installed(std::in_place, vexo::clock(), vexo::timers(), *this) {}

    vexo::TimerPtr everyFrame(FrameCallback callback) override {
        auto handle = _callbacks.add(std::move(callback));
        ensureTicking();
        return handle;
    }
    void afterNextFrame(std::function<void()> callback) override {
        _callbacks.addAfterFrame(std::move(callback));
        ensureTicking();
    }
    void uninstall() {
        _stepping = false;
        _installed.reset();
    }

private:
    void ensureTicking() {
        if (!_ticker || !_ticker->isActive()) {
            _ticker = vexo::timers().periodic(std::chrono::milliseconds(16), [this] { tick(); });
        }
    }
    void tick() {
        _time = _stepping ? _time + kStep : std::max(_time, vexo::clock().monotonic());
        _callbacks.runFrame(_time);
        if (!_callbacks.wantsFrames()) {
            _ticker->cancel(); // not reset: this runs inside the ticker's own callback
        }
    }

    std::chrono::microseconds _time;
    bool _stepping = true;
    vexo::FrameCallbacks _callbacks;
    vexo::TimerPtr _ticker;
    std::optional<vexo::ScopedTimeSources> _installed;
};

} // namespace tovik::test
