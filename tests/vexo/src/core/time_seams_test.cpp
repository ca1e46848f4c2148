/*
 * Checks FakeTime, the hand-moved time source used by tests, and then the timers and frame ticker
 * that run on Qt's event loop. FakeTime is clock, timer source and frame ticker in one: advance
 * steps through the due times in order and runs each callback with the clock at that moment. A
 * callback stays scheduled only while its TimerPtr lives, which is why handles are kept in
 * variables that are otherwise unread. The Qt tests have to run the event loop through waitUntil
 * or runLoopFor; two of them pair real one-millisecond links with a FakeTime clock to cover waits
 * of days or years.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

// Whole milliseconds on the monotonic clock, which starts at zero for a new FakeTime and is not
// moved by setWallTime.
std::chrono::milliseconds elapsedMs(const FakeTime& time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic());
}

TEST(FakeTimers, FiresOnlyWhenDue) {
    FakeTime time;
    int fired = 0;
    auto timer = time.oneShot(5s, [&] { ++fired; });
    time.advance(4999ms);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->isActive());
    // 4999 ms and 1 ms make exactly 5 s: a timer is due at its deadline, not after it.
    time.advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isActive());
    time.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST(FakeTimers, FireInTimeOrderWithClockAtEachDueTime) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::chrono::milliseconds>> timers;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"scheduled out of order",
         {{"c", 30ms}, {"a", 10ms}, {"b", 20ms}},
         {"a@10", "b@20", "c@30"}},
        {"ties keep scheduling order",
         {{"x", 10ms}, {"y", 10ms}, {"z", 5ms}},
         {"z@5", "x@10", "y@10"}},
        {"beyond the advance stays pending", {{"a", 60s}, {"b", 61s}}, {"a@60000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        std::vector<std::string> log;
        // Owns the handles until the advance is over; a dropped handle would cancel its timer
        // before it could fire.
        std::vector<vexo::TimerPtr> handles;
        for (const auto& [name, delay] : c.timers) {
            // The init-capture gives each callback its own copy of the name; a C++17 lambda cannot
            // capture a structured binding directly.
            handles.push_back(time.oneShot(delay, [&, name = name] {
                log.push_back(name + "@" + std::to_string(elapsedMs(time).count()));
            }));
        }
        time.advance(60s);
        EXPECT_EQ(log, c.expected);
        // The clock ends at the full 60 s even when the last callback ran at 30 ms.
        EXPECT_EQ(elapsedMs(time), 60s);
    }
}

TEST(FakeTimers, TimersScheduledByCallbacksFireInTheSameAdvance) {
    FakeTime time;
    std::vector<std::string> log;
    // Declared outside the callback, since handles local to it would cancel both timers as soon as
    // it returned.
    vexo::TimerPtr second;
    vexo::TimerPtr third;
    auto first = time.oneShot(10s, [&] {
        log.push_back("first@" + std::to_string(elapsedMs(time).count()));
        // Delays count from the clock at the moment of the call, which is 10 s here. So this one
        // is due at 30 s, inside the advance, and the next at 10 + 51 = 61 s, one second beyond
        // it.
        second = time.oneShot(
            20s, [&] { log.push_back("second@" + std::to_string(elapsedMs(time).count())); });
        third = time.oneShot(51s, [&] { log.push_back("third"); });
    });
    time.advance(60s);
    EXPECT_EQ(log, (std::vector<std::string>{"first@10000", "second@30000"}));
    EXPECT_TRUE(third->isActive());
    time.advance(1s);
    EXPECT_EQ(log.back(), "third");
}

TEST(FakeTimers, PeriodicFiresSeveralTimesInOneAdvance) {
    FakeTime time;
    std::vector<std::chrono::milliseconds> at;
    auto timer = time.periodic(30s, [&] { at.push_back(elapsedMs(time)); });
    // Firing times are multiples of the period and do not restart at the end of an advance: after
    // 90 s the next is 120 s, which the further 20 s reach exactly.
    time.advance(100s);
    EXPECT_EQ(at, (std::vector<std::chrono::milliseconds>{30s, 60s, 90s}));
    EXPECT_TRUE(timer->isActive());
    time.advance(20s);
    EXPECT_EQ(at.size(), 4u);
}

TEST(FakeTimers, PeriodicCancelledInsideItsOwnCallback) {
    FakeTime time;
    int runs = 0;
    vexo::TimerPtr timer;
    // Captures the variable by reference because the handle is assigned only once periodic has
    // returned.
    timer = time.periodic(1s, [&] {
        if (++runs == 3) {
            timer->cancel();
        }
    });
    time.advance(10s);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(time.pendingTimerCount(), 0);
}

TEST(FakeTimers, HandleDestroyedInsideItsOwnCallback) {
    FakeTime time;
    int runs = 0;
    vexo::TimerPtr timer;
    timer = time.periodic(1s, [&] {
        ++runs;
        // Destroys the timer while its callback is still running, so the implementation has to
        // keep the callback alive until it returns and must not schedule it again.
        timer.reset();
    });
    time.advance(5s);
    EXPECT_EQ(runs, 1);
}

TEST(FakeTimers, DestroyingTheHandleCancels) {
    FakeTime time;
    bool fired = false;
    // The returned temporary dies at the end of this statement, long before the advance reaches 1
    // s.
    time.oneShot(1s, [&] { fired = true; }); // handle dropped at once
    auto kept = time.oneShot(0ms, [&] {});
    time.advance(2s);
    EXPECT_FALSE(fired);
}

TEST(FakeTimers, ZeroDelayFiresWhenDueTimersRun) {
    FakeTime time;
    int fired = 0;
    auto zero = time.oneShot(0ms, [&] { ++fired; });
    // A negative delay is treated like zero. Neither runs inside oneShot itself, and runDue fires
    // both without moving the clock.
    auto negative = time.oneShot(-5ms, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    time.runDue();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(elapsedMs(time), 0ms);
}

// The fake keeps the real timers' range: a wait too long for its clock to count never falls due,
// rather than wrapping into the past and falling due at once.
TEST(FakeTimers, AWaitPastTheClocksRangeNeverFallsDue) {
    FakeTime time;
    // Moves the clock off zero, so that the present time plus a near-maximal wait no longer fits
    // its range.
    time.advance(24h * 365);
    int fired = 0;
    auto longest = time.oneShot(vexo::Duration::max(), [&] { ++fired; });
    auto periodic = time.periodic(vexo::Duration::max(), [&] { ++fired; });
    auto beyond = time.oneShot(vexo::Duration::max() - 1ms, [&] { ++fired; });
    time.advance(24h * 365 * 100);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(longest->isActive());
    EXPECT_TRUE(periodic->isActive());
    EXPECT_TRUE(beyond->isActive());
}

TEST(FakeTime, InstallsItselfAsTheProcessWideTimeSource) {
    // Remembered by address, to show that the destructor of FakeTime puts back the very clock that
    // was installed before.
    auto* systemClock = &vexo::clock();
    {
        FakeTime time;
        EXPECT_EQ(&vexo::clock(), &time);
        EXPECT_EQ(&vexo::timers(), &time);
        EXPECT_EQ(&vexo::frameTicker(), &time);
        EXPECT_EQ(vexo::clock().now(), FakeTime::defaultStart());
        time.advance(90s);
        EXPECT_EQ(vexo::clock().now(), FakeTime::defaultStart().addSecs(90));
    }
    EXPECT_EQ(&vexo::clock(), systemClock);
}

TEST(FakeTime, WallTimeJumpsWithoutFiringTimers) {
    FakeTime time;
    bool fired = false;
    auto timer = time.oneShot(1s, [&] { fired = true; });
    const QDateTime tomorrow = FakeTime::defaultStart().addDays(1);
    // Only the calendar time jumps. Timers follow the monotonic time, so a day's jump leaves the
    // one-second timer waiting.
    time.setWallTime(tomorrow);
    EXPECT_EQ(time.now(), tomorrow);
    EXPECT_FALSE(fired);
}

TEST(Stopwatch, MeasuresOnlyWhileRunning) {
    FakeTime time;
    vexo::Stopwatch watch(time);
    time.advance(5s);
    EXPECT_EQ(watch.elapsed(), 0s);
    watch.start();
    time.advance(2s);
    watch.stop();
    time.advance(10s);
    watch.start();
    time.advance(1s);
    // Two seconds from the first run and one from the second; the 5 s before the start and the 10
    // s while stopped do not count. The reset that follows clears the total but leaves the watch
    // running.
    EXPECT_EQ(watch.elapsed(), 3s);
    watch.reset();
    EXPECT_EQ(watch.elapsed(), 0s);
    EXPECT_TRUE(watch.isRunning());
}

TEST(FakeFrames, FrameCallbacksThenAfterFrameCallbacks) {
    FakeTime time;
    std::vector<std::string> log;
    auto ticker = time.everyFrame(
        [&](std::chrono::microseconds t) { log.push_back("frame@" + std::to_string(t.count())); });
    // Registered for one frame only, and run after that frame's regular callbacks; the second
    // frame therefore logs no "after". Timestamps are in microseconds, so two frames of 16 ms give
    // 16000 and 32000.
    time.afterNextFrame([&] { log.push_back("after"); });
    EXPECT_TRUE(time.wantsFrames());
    time.frame(16ms);
    time.frame(16ms);
    EXPECT_EQ(log, (std::vector<std::string>{"frame@16000", "after", "frame@32000"}));
    ticker->cancel();
    EXPECT_FALSE(time.wantsFrames());
}

TEST(FakeFrames, CallbacksAddedDuringAFrameRunFromTheNextFrame) {
    FakeTime time;
    int inner = 0;
    int after = 0;
    vexo::TimerPtr innerTicker;
    auto outer = time.everyFrame([&](auto) {
        // Registers on the first frame only. Both new callbacks sit out the frame that added them
        // and run once in the second.
        if (!innerTicker) {
            innerTicker = time.everyFrame([&](auto) { ++inner; });
            time.afterNextFrame([&] { ++after; });
        }
    });
    time.frame();
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(after, 0);
    time.frame();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(after, 1);
}

// The real timers run on the Qt event loop; these use tiny real delays.
TEST(QtTimers, OneShotFiresOnTheEventLoop) {
    vexo::QtTimers timers;
    bool fired = false;
    auto timer = timers.oneShot(1ms, [&] { fired = true; });
    EXPECT_FALSE(fired);
    EXPECT_TRUE(tovik::test::waitUntil([&] { return fired; }));
    EXPECT_FALSE(timer->isActive());
}

TEST(QtTimers, PeriodicCancelledAndDestroyedInsideItsCallback) {
    vexo::QtTimers timers;
    int runs = 0;
    vexo::TimerPtr timer;
    timer = timers.periodic(1ms, [&] {
        if (++runs == 3) {
            // Drops the handle from within the timer's own callback. The timer object must outlive
            // that call, so its deletion is left to the event loop.
            timer.reset();
        }
    });
    EXPECT_TRUE(tovik::test::waitUntil([&] { return !timer; }));
    QCoreApplication::processEvents(); // lets the deferred deletion run
    EXPECT_EQ(runs, 3);
}

TEST(QtTimers, DestroyedHandleNeverFires) {
    vexo::QtTimers timers;
    bool fired = false;
    timers.oneShot(0ms, [&] { fired = true; });
    bool later = false;
    // Due later than the dropped timer, so by the time this one fires the other would have fired
    // too.
    auto marker = timers.oneShot(5ms, [&] { later = true; });
    ASSERT_TRUE(tovik::test::waitUntil([&] { return later; }));
    EXPECT_FALSE(fired);
}

// Lets the event loop run for a little real time (timers due in that time fire).
void runLoopFor(std::chrono::milliseconds span) {
    vexo::QtTimers real;
    bool over = false;
    auto marker = real.oneShot(span, [&] { over = true; });
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(tovik::test::waitUntil([&] { return over; }));
}

// A QTimer's interval is an int of milliseconds: 30 days does not fit in it, and a wait cut to
// an int may come out as a few milliseconds (2^32 ms + 1, about 49.7 days).
TEST(QtTimers, AWaitLongerThanAQtIntervalNeitherFiresAtOnceNorIsDropped) {
    vexo::QtTimers timers;
    // Cut to 32 bits, the first two waits turn negative, 60 days (5,184,000,000 ms) becomes
    // 889,032,704 ms, which looks valid but is about 10 days, and the last becomes 1 ms.
    for (const auto wait :
         {std::chrono::milliseconds(std::numeric_limits<int>::max()) + 1ms,
          std::chrono::milliseconds(24h * 30), std::chrono::milliseconds(24h * 60),
          std::chrono::milliseconds((std::int64_t{1} << 32) + 1)}) {
        SCOPED_TRACE(wait.count());
        bool fired = false;
        auto timer = timers.oneShot(wait, [&] { fired = true; });
        auto periodic = timers.periodic(wait, [&] { fired = true; });
        // Long enough for the wait that would be cut to 1 ms, or one taken as already over, to
        // show itself.
        runLoopFor(10ms);
        EXPECT_FALSE(fired);
        EXPECT_TRUE(timer->isActive());
        EXPECT_TRUE(periodic->isActive());
    }
}

// Each link of a long wait reads the timers' clock for what is left: here a fake clock that only
// the test moves, and links of 1 ms.
TEST(QtTimers, LongWaitsAreChainedUntilTheirClockReachesTheDeadline) {
    FakeTime clock;
    vexo::QtTimers timers(clock, 1ms);
    constexpr auto kThirtyDays = std::chrono::milliseconds(24h * 30);
    int once = 0;
    int every = 0;
    auto timer = timers.oneShot(kThirtyDays, [&] { ++once; });
    auto periodic = timers.periodic(kThirtyDays, [&] { ++every; });
    // Several real links pass, but the fake clock has not moved, so each finds the full 30 days
    // still left.
    runLoopFor(10ms);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(every, 0);
    EXPECT_TRUE(timer->isActive());

    clock.advance(kThirtyDays - 1ms);
    runLoopFor(10ms);
    EXPECT_EQ(once, 0) << "a millisecond early";
    EXPECT_EQ(every, 0);

    clock.advance(1ms);
    // Advancing the fake clock fires nothing by itself: the running link has to end on the event
    // loop before the timer sees that its deadline has come.
    EXPECT_TRUE(tovik::test::waitUntil([&] { return once == 1 && every == 1; }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(periodic->isActive()) << "the next period is under way";

    // The next period ends 30 days after the first, and only then.
    clock.advance(kThirtyDays - 1ms);
    runLoopFor(10ms);
    EXPECT_EQ(every, 1);
    clock.advance(1ms);
    EXPECT_TRUE(tovik::test::waitUntil([&] { return every == 2; }));
    EXPECT_EQ(once, 1);

    // Cancelled between links: never fires.
    periodic->cancel();
    // A whole further period goes by, so a link that had survived the cancel would raise the count
    // to 3.
    clock.advance(kThirtyDays);
    runLoopFor(10ms);
    EXPECT_EQ(every, 2);
}

// A deadline is the clock's time plus the wait. A wait too long for the clock to count (a
// service's envelope that ends near the largest time it can write) ends at the clock's last
// moment, never wrapped into the past where it would fire at once; a wait of zero or less fires
// as soon as the loop is free.
TEST(QtTimers, ADeadlinePastTheClocksRangeIsHeldAtItsEnd) {
    FakeTime clock;
    clock.advance(24h * 365 * 10); // a clock well away from its start
    vexo::QtTimers timers(clock, 1ms);
    using std::chrono::microseconds;
    // The longest wait a microsecond count can hold, expressed in the timers' own unit. With the
    // clock ten years (87,600 hours) in, even a wait 1000 hours shorter than this ends 86,600
    // hours past the clock's range.
    const auto countable = std::chrono::duration_cast<vexo::Duration>(microseconds::max());
    struct Case {
        const char* why;
        vexo::Duration wait;
        bool fires;
    };
    const Case cases[] = {
        {"the longest wait", vexo::Duration::max(), false},
        {"just short of it", vexo::Duration::max() - 1ms, false},
        {"the most the clock counts", countable, false},
        {"a little past what the clock has left", countable - 1000h, false},
        {"zero", 0ms, true},
        {"negative", -5ms, true},
        {"the most negative", vexo::Duration::min(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int once = 0;
        int every = 0;
        auto timer = timers.oneShot(c.wait, [&] { ++once; });
        vexo::TimerPtr periodic;
        // The handle stays null for waits of zero or less. Those cases leave through the continue
        // below, before periodic is dereferenced.
        if (c.wait > 0ms) {
            periodic = timers.periodic(c.wait, [&] { ++every; });
        }
        if (c.fires) {
            EXPECT_TRUE(tovik::test::waitUntil([&] { return once == 1; }));
            continue;
        }
        // Run both before and after the clock moves: the first pass catches a deadline wrapped
        // into the past, the second one that came within reach of another hundred years.
        runLoopFor(10ms);
        clock.advance(24h * 365 * 100);
        runLoopFor(10ms);
        EXPECT_EQ(once, 0);
        EXPECT_EQ(every, 0);
        EXPECT_TRUE(timer->isActive());
        EXPECT_TRUE(periodic->isActive());
    }
}

TEST(QtFrameTicker, ProducesFramesOnlyWhileAsked) {
    vexo::QtTimers timers;
    vexo::SystemClock clock;
    // Declared after the timers and the clock, so both outlive it.
    vexo::QtFrameTicker ticker(timers, clock);
    int frames = 0;
    bool after = false;
    auto handle = ticker.everyFrame([&](auto) { ++frames; });
    ticker.afterNextFrame([&] { after = true; });
    ASSERT_TRUE(tovik::test::waitUntil([&] { return frames >= 2 && after; }));
    // Dropping the only handle ends the demand for frames. The event loop does not run between
    // here and the next line, so the count read there is final.
    handle.reset();
    const int stoppedAt = frames;
    bool idle = false;
    // Leaves room for several more frames at common display rates, so a ticker still running would
    // raise the count.
    auto wait = timers.oneShot(50ms, [&] { idle = true; });
    ASSERT_TRUE(tovik::test::waitUntil([&] { return idle; }));
    EXPECT_EQ(frames, stoppedAt);
}

} // namespace TOVIK_UNITY_ID
} // namespace
