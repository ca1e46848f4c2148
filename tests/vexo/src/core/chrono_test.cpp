/*
 * Tests timers, debouncing and work put off to the next frame on a clock that the tests move by
 * hand. FakeTime supplies time and frames, and ManualAppLifecycle says whether the app is in
 * front; Chrono::start takes neither as an argument, so both are created before it. Nothing waits
 * in real time: callbacks run when a test advances the clock or issues a frame.
 */
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/app_lifecycle.h"
#include "vexo/src/core/chrono.h"
#include "vexo/src/core/post_frame.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using tovik::test::FakeTime;

namespace {
namespace TOVIK_UNITY_ID {

// A new FakeTime starts at zero here, so the result can be compared directly with the times in the
// tables.
std::chrono::milliseconds nowMs(const FakeTime& time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.monotonic());
}

// Time spent away counts towards the duration, but the callback waits until the app is in front.
// With 1500 ms, a return at 500 ms leaves 1000 ms to go, and being away from 1 s to 5 s fires at 5
// s, because the due time passed meanwhile.
TEST(Chrono, FiresAfterItsDurationCountingTimeAway) {
    struct Step {
        std::chrono::milliseconds at;
        bool resumed;
    };
    struct Case {
        const char* name;
        bool resumedAtStart;
        std::vector<Step> lifecycle;
        // Empty when the callback must not run at all.
        std::optional<std::chrono::milliseconds> firesAt;
    };
    const std::vector<Case> cases = {
        {"in front all along", true, {}, 1500ms},
        {"created away, back after 10 s: at once", false, {{10s, true}}, 10s},
        {"created away, back after 0.5 s: 1 s later", false, {{500ms, true}}, 1500ms},
        {"away from 1 s to 1.2 s", true, {{1s, false}, {1200ms, true}}, 1500ms},
        {"away from 1 s to 5 s: at once on return", true, {{1s, false}, {5s, true}}, 5s},
        {"away at the due time, never back", true, {{1499ms, false}}, std::nullopt},
        {"created away, never back", false, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        vexo::ManualAppLifecycle lifecycle(c.resumedAtStart);
        std::optional<std::chrono::milliseconds> firedAt;
        int fired = 0;
        auto chrono = vexo::Chrono::start(1500ms, [&] {
            ++fired;
            firedAt = nowMs(time);
        });
        for (const auto& step : c.lifecycle) {
            // Steps are given as absolute times, so the clock moves by the difference: steps at 1
            // s and 1.2 s advance it by 1000 and then 200 ms.
            time.advance(step.at - nowMs(time));
            lifecycle.setResumed(step.resumed);
            // A return after the due time fires at once; this lets such a callback run while the
            // clock still shows the time of the step.
            time.runDue();
        }
        // A long stretch afterwards exposes a second or late firing.
        time.advance(60s);
        EXPECT_EQ(firedAt, c.firesAt);
        EXPECT_LE(fired, 1);
        // One that has not fired is still waiting, even long after its due time, because the app
        // never came back.
        EXPECT_EQ(chrono->isActive(), !c.firesAt.has_value());
    }
}

// Both are started while the app is away, so the return to the front would otherwise set them off.
// Losing the lifecycle listeners matters as well: a listener left behind would refer to a
// destroyed Chrono.
TEST(Chrono, CancelledOrDestroyedItNeverFiresAndStopsWatching) {
    FakeTime time;
    vexo::ManualAppLifecycle lifecycle(false);
    int fired = 0;
    auto cancelled = vexo::Chrono::start(1500ms, [&] { ++fired; });
    auto destroyed = vexo::Chrono::start(1500ms, [&] { ++fired; });
    cancelled->cancel();
    destroyed.reset();
    EXPECT_FALSE(lifecycle.hasListeners());
    lifecycle.setResumed(true);
    time.advance(10s);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(cancelled->isActive());
}

TEST(Chrono, MayBeDestroyedByItsOwnCallback) {
    FakeTime time;
    vexo::ManualAppLifecycle lifecycle;
    std::unique_ptr<vexo::Chrono> chrono;
    int fired = 0;
    // The callback captures the pointer by reference and destroys the Chrono that is calling it,
    // so the Chrono may not use its own members once the callback has run.
    chrono = vexo::Chrono::start(1s, [&] {
        ++fired;
        chrono.reset();
    });
    time.advance(2s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(time.pendingTimerCount(), 0);
}

// Every call restarts the 100 ms. The calls at 0, 50 and 100 ms give one run at 200 ms, and a
// later call starts a new burst.
TEST(Debounce, RunsOnceAfterTheBurstHasBeenQuiet) {
    FakeTime time;
    std::vector<std::chrono::milliseconds> runs;
    auto save = vexo::debounce([&] { runs.push_back(nowMs(time)); }, 100ms);
    save();
    time.advance(50ms);
    save();
    time.advance(50ms);
    save(); // at 100 ms
    time.advance(1s);
    EXPECT_EQ(runs, std::vector<std::chrono::milliseconds>{200ms});
    save();
    time.advance(100ms);
    EXPECT_EQ(runs.size(), 2u);
}

// Each run() replaces the action still waiting, so 1 is dropped and 2 runs.
TEST(Debouncer, RunsTheLastActionOfTheBurst) {
    FakeTime time;
    std::vector<int> runs;
    vexo::Debouncer debouncer(100ms);
    debouncer.run([&] { runs.push_back(1); });
    debouncer.run([&] { runs.push_back(2); });
    time.advance(100ms);
    EXPECT_EQ(runs, std::vector<int>{2});
}

// The coroutine keeps a reference to the counter, which must outlive it.
QCoro::Task<int> answer(int& calls) {
    ++calls;
    co_return 42;
}

QCoro::Task<void> fail() {
    throw std::runtime_error("after the frame");
    // Never reached, but it makes the function a coroutine, so the exception is stored in the task
    // instead of being thrown at the caller.
    co_return;
}

TEST(PostFrame, RunsTheFunctionAfterTheNextFrameAndPassesOnItsOutcome) {
    FakeTime time;
    int calls = 0;
    auto task = vexo::postFrame([&] { return answer(calls); });
    // Passing time alone does not start the function; it takes a frame.
    time.advance(1s);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(task.isReady());
    time.frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tovik::test::runTask(std::move(task)), 42);

    auto failing = vexo::postFrame([] { return fail(); });
    time.frame();
    // The frame itself does not throw; the exception surfaces when the task is awaited.
    EXPECT_THROW(tovik::test::runTask(std::move(failing)), std::runtime_error);
}

} // namespace TOVIK_UNITY_ID
} // namespace
