#pragma once

#include "vexo/src/core/timers.h"

#include <chrono>
#include <functional>
#include <vector>

namespace vexo {

class Clock;

// Drives animations. Frames are produced only while somebody asks for them.
class FrameTicker {
public:
    using FrameCallback = std::function<void(std::chrono::microseconds frameTime)>;

    virtual ~FrameTicker() = default;

    // Calls `callback` on every frame, with the frame's monotonic time, until the returned
    // handle is cancelled or destroyed.
    virtual TimerPtr everyFrame(FrameCallback callback) = 0;

    // Calls `callback` once, after the next frame has been produced.
    virtual void afterNextFrame(std::function<void()> callback) = 0;
};

// Bookkeeping shared by the real and the fake ticker: who wants frames, and running one frame.
class FrameCallbacks {
public:
    TimerPtr add(FrameTicker::FrameCallback callback);
    void addAfterFrame(std::function<void()> callback);

    bool wantsFrames() const;

    // Runs every per-frame callback (those registered before the frame began), then the
    // after-frame callbacks queued before the frame began.
    void runFrame(std::chrono::microseconds frameTime);

private:
    struct Entry {
        FrameTicker::FrameCallback callback;
        bool active = true;
    };
    class Handle;

    void prune();

    std::vector<std::shared_ptr<Entry>> _entries;
    std::vector<std::function<void()>> _afterFrame;
};

// Frames at about 60 Hz on the Qt event loop, timed by the given clock.
class QtFrameTicker final : public FrameTicker {
public:
    QtFrameTicker(Timers& timers, const Clock& clock);
    ~QtFrameTicker() override;

    TimerPtr everyFrame(FrameCallback callback) override;
    void afterNextFrame(std::function<void()> callback) override;

private:
    void ensureTicking();
    void tick();

    Timers& _timers;
    const Clock& _clock;
    FrameCallbacks _callbacks;
    TimerPtr _ticker;
};

} // namespace vexo
