/*
 * Checks that callers who join during a run share that run and its outcome, and that a call after
 * its end starts another. A promise the test settles keeps each slow run open, so both callers
 * have joined before it ends.
 */
#include "tests/support/run_task.h"
#include "vexo/src/async/single_flight.h"

#include <gtest/gtest.h>
#include <stdexcept>

using tovik::test::runTask;
using vexo::SingleFlight;

namespace {
namespace TOVIK_UNITY_ID {

TEST(SingleFlight, CallersOfOneRunShareItsOutcomeAndTheNextCallStartsAnotherRun) {
    SingleFlight flight;
    int runs = 0;
    vexo::Promise<void> release;
    // The coroutine reaches `runs` and `release` through the closure, so closure and locals must
    // live until the run ends.
    const std::function<QCoro::Task<void>()> slow = [&]() -> QCoro::Task<void> {
        ++runs;
        auto released = release.result();
        co_await std::move(released);
    };
    auto first = flight.join(slow);
    auto second = flight.join(slow);
    EXPECT_TRUE(flight.running());
    EXPECT_EQ(runs, 1);

    release.fail(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error) << "every waiter gets the error";
    EXPECT_FALSE(flight.running());

    // With no suspension point the run can be over before the caller begins to wait.
    const std::function<QCoro::Task<void>()> quick = [&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    runTask(flight.join(quick));
    EXPECT_EQ(runs, 2) << "a run that ended at once still answers its caller";
    EXPECT_FALSE(flight.running());
}

TEST(SingleFlight, ARunOutlivingItsFlightStillAnswersEveryCaller) {
    auto flight = std::make_unique<SingleFlight>();
    vexo::Promise<void> release;
    const std::function<QCoro::Task<void>()> slow = [&]() -> QCoro::Task<void> {
        // This copy lives in the coroutine frame and shares its result with `release`.
        const auto released = release;
        co_await released.result();
    };
    auto first = flight->join(slow);
    auto second = flight->join(slow);
    // Both callers are still waiting here, so their answer has to arrive without the flight
    // object.
    flight.reset();

    release.complete();
    EXPECT_NO_THROW(runTask(std::move(first)));
    EXPECT_NO_THROW(runTask(std::move(second)));
}

} // namespace TOVIK_UNITY_ID
} // namespace
