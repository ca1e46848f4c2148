/*
 * Checks that two joins during a run execute the body once and both receive its error, and that a
 * join after the end starts a new run.
 */
#include "app/core/session/single_flight.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tovik;
using tovik::test::runTask;

namespace {

TEST(SingleFlight, CallersOfOneRunShareItsOutcomeAndTheNextCallStartsAnotherRun) {
    SingleFlight flight;
    int runs = 0;
    Completer<void> release;
    const std::function<QCoro::Task<void>()> slow = [&]() -> QCoro::Task<void> {
        ++runs;
        auto released = release.result();
        co_await std::move(released);
    };
    auto first = flight.join(slow);
    auto second = flight.join(slow);
    EXPECT_TRUE(flight.running());
    // Neither task has been awaited yet, so a count of 1 shows that the first join starts the body
    // and the second only attaches to it.
    EXPECT_EQ(runs, 1);

    release.fail(std::make_exception_ptr(std::runtime_error("refused")));
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error) << "every waiter gets the error";
    EXPECT_FALSE(flight.running());

    const std::function<QCoro::Task<void>()> quick = [&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    };
    runTask(flight.join(quick));
    EXPECT_EQ(runs, 2) << "a run that ended at once still answers its caller";
    EXPECT_FALSE(flight.running());
}

} // namespace
