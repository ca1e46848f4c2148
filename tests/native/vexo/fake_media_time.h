/*
 * Lets a test drive the media code's clock by hand: constructing the object installs it through
 * MediaTime, and from then on time queries and scheduled work go to one FakeTime, which the test
 * advances.
 */
#pragma once

#include "native/vexo/media_runtime.h"
#include "tests/support/fake_time.h"

namespace orvane::test {

// The media plug-ins' time on the tests' FakeTime: nothing moves until the test advances it.
class FakeMediaTime final : public MediaTime {
public:
    FakeMediaTime() { MediaTime::install(this); }
    // Installing null keeps MediaTime from holding a pointer to a destroyed object.
    ~FakeMediaTime() override { MediaTime::install(nullptr); }

    std::chrono::microseconds steadyNow() const override { return time.monotonic(); }
    ScheduledWorkPtr after(std::chrono::milliseconds delay, std::function<void()> work) override {
        return wrap(time.oneShot(delay, std::move(work)));
    }
    ScheduledWorkPtr every(std::chrono::milliseconds interval,
                           std::function<void()> work) override {
        return wrap(time.periodic(interval, std::move(work)));
    }

    tovik::test::FakeTime time;

private:
    // Adapts a FakeTime timer to ScheduledWork, so cancelling the work cancels that timer.
    class Work final : public ScheduledWork {
    public:
        explicit Work(vexo::TimerPtr timer) : _timer(std::move(timer)) {}
        void cancel() override { _timer->cancel(); }

    private:
        vexo::TimerPtr _timer;
    };
    static ScheduledWorkPtr wrap(vexo::TimerPtr timer) {
        return std::make_unique<Work>(std::move(timer));
    }
};

} // namespace orvane::test
