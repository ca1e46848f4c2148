#pragma once

#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovik::test {

// Virtual time for tests: a clock, timers and a frame ticker that move only when the test says.
// While alive it is installed as the process-wide time source.
//
//   FakeTime time;
//   auto timer = vexo::timers().oneShot(5s, [&] { fired = true; });
//   time.advance(5s); // fires
class FakeTime final : public vexo::Clock, public vexo::Timers, public vexo::FrameTicker {
public:
    // Starts at `start` (default: 2026-03-07 09:30 local time, a Saturday).
    explicit FakeTime(QDateTime start = defaultStart());
    ~FakeTime() override;

    static QDateTime defaultStart();

    // Moves time forward by `by`, firing every timer that falls due on the way in time order
    // (ties in scheduling order), including timers that callbacks schedule during the advance.
    // Each callback sees the clock at its own due time.
    void advance(std::chrono::microseconds by);

    // Fires what is due now, without moving time (zero-delay timers).
    void runDue() { advance(std::chrono::microseconds{0}); }

    // Advances by `by` and then produces one frame.
    void frame(std::chrono::microseconds by = std::chrono::microseconds{16'667});

    // Jumps the wall clock without firing anything (the user changed the system time).
    void setWallTime(const QDateTime& wall);

    int pendingTimerCount() const;
    int framesProduced() const { return _framesProduced; }
    bool wantsFrames() const { return _frameCallbacks.wantsFrames(); }

    // vexo::Clock
    QDateTime now() const override;
    std::chrono::microseconds monotonic() const override { return _monotonic; }

    // vexo::Timers
    vexo::TimerPtr oneShot(vexo::Duration delay, std::function<void()> callback) override;
    vexo::TimerPtr periodic(vexo::Duration interval, std::function<void()> callback) override;

    // vexo::FrameTicker
    vexo::TimerPtr everyFrame(FrameCallback callback) override;
    void afterNextFrame(std::function<void()> callback) override;

private:
    struct Entry {
        std::chrono::microseconds due;
        std::chrono::microseconds interval; // zero for one-shot timers
        std::uint64_t sequence;
        std::function<void()> callback;
        bool active = true;
    };
    class Handle;

    vexo::TimerPtr schedule(std::chrono::microseconds delay, std::chrono::microseconds interval,
                            std::function<void()> callback);
    std::shared_ptr<Entry> nextDue(std::chrono::microseconds until) const;
    void prune();

    QDateTime _wallAtZero;
    std::chrono::microseconds _monotonic{0};
    std::uint64_t _nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> _entries;
    vexo::FrameCallbacks _frameCallbacks;
    int _framesProduced = 0;
    vexo::ScopedTimeSources _installed;
};

} // namespace tovik::test
