/*
 * Checks how a shared one-shot result settles and how its waiters come back. A waiter parks on an
 * unsettled promise, the test settles it, and a turn of the event loop then resumes the waiter, so
 * the tests run processEvents before they look at what a parked waiter saw. Two kinds of waiter
 * take part: QCoro tasks, which run on without their task object, and bare Frame coroutines, whose
 * handle the test must destroy itself.
 */
#include "tests/support/run_task.h"
#include "vexo/src/async/promise.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using tovik::test::runTask;
using vexo::Promise;

namespace {
namespace TOVIK_UNITY_ID {

// Records what each waiter saw, in the order they resumed.
struct Seen {
    std::vector<int> values;
    std::vector<int> errors;
};

// The promise comes by value so that the suspended frame holds its own copy; `seen` is only a
// reference and has to outlive the wait.
QCoro::Task<void> await(Promise<int> promise, int who, Seen& seen) {
    try {
        const int value = co_await promise.result();
        EXPECT_EQ(value, 5);
        seen.values.push_back(who);
    } catch (const std::runtime_error&) {
        seen.errors.push_back(who);
    }
}

TEST(Promise, SettlesOnceAndTheFirstSettleStands) {
    Promise<int> promise;
    Promise<int> copy = promise;
    EXPECT_FALSE(promise.isCompleted());

    EXPECT_TRUE(copy.complete(7));
    EXPECT_FALSE(promise.complete(8));
    EXPECT_FALSE(promise.fail(std::make_exception_ptr(std::runtime_error("late"))));

    EXPECT_TRUE(promise.isCompleted());
    EXPECT_FALSE(promise.failed());
    EXPECT_EQ(runTask(promise.result()), 7) << "copies share one result";
    EXPECT_EQ(runTask(promise.result()), 7) << "every await gets the value";
}

TEST(Promise, WaitersResumeOnALaterTurnInTheOrderTheyCame) {
    struct Case {
        const char* why;
        bool fails;
    };
    for (const Case& c : {Case{"value", false}, Case{"exception", true}}) {
        SCOPED_TRACE(c.why);
        Promise<int> promise;
        Seen seen;
        for (int who = 1; who <= 3; ++who) {
            // The returned task is dropped, which does not cancel a QCoro coroutine: it stays
            // parked at the promise.
            await(promise, who, seen);
        }
        if (c.fails) {
            promise.fail(std::make_exception_ptr(std::runtime_error("refused")));
        } else {
            promise.complete(5);
        }
        EXPECT_TRUE(seen.values.empty() && seen.errors.empty())
            << "nobody resumes inside the settling call";

        QCoreApplication::processEvents();
        const std::vector<int> all{1, 2, 3};
        EXPECT_EQ(c.fails ? seen.errors : seen.values, all);
        EXPECT_TRUE((c.fails ? seen.values : seen.errors).empty());
    }
}

TEST(Promise, AWaiterArrivingAfterTheSettleGoesOnAtOnce) {
    Promise<void> promise;
    promise.complete();
    bool resumed = false;
    // The lambda captures nothing and takes its state as parameters: parameters are kept in the
    // coroutine frame, while captures would die with the temporary closure.
    [](Promise<void> p, bool& flag) -> QCoro::Task<void> {
        co_await p.result();
        flag = true;
    }(promise, resumed);
    EXPECT_TRUE(resumed);
}

// A bare coroutine whose frame the test destroys while it is suspended.
struct Frame {
    struct promise_type {
        Frame get_return_object() {
            return Frame{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        // The body starts at once, so awaitInFrame returns with the coroutine already parked at an
        // unsettled promise.
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Stopping at the end keeps the finished frame alive, so done() may still be asked; in
        // return the frame must be destroyed through its handle.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

Frame awaitInFrame(Promise<int> promise, int& seen) {
    // As a named local the awaiter lives in the frame, so destroying the frame also runs the
    // awaiter's destructor.
    auto awaiter = promise.awaiter();
    seen = co_await awaiter;
}

TEST(Promise, AWaiterDestroyedBeforeTheSettleIsNeverResumed) {
    Promise<int> promise;
    int gone = 0;
    int stays = 0;
    Frame destroyed = awaitInFrame(promise, gone);
    Frame kept = awaitInFrame(promise, stays);

    destroyed.handle.destroy();
    promise.complete(3);
    QCoreApplication::processEvents();

    EXPECT_EQ(gone, 0);
    EXPECT_EQ(stays, 3) << "the other waiter still gets the value";
    EXPECT_TRUE(kept.handle.done());
    kept.handle.destroy();
}

TEST(Promise, AWaiterMayDestroyALaterWaiterWhenItResumes) {
    Promise<int> promise;
    int first = 0;
    int third = 0;
    Frame earlier = awaitInFrame(promise, first);
    Frame later{};
    // The second waiter's continuation tears down the third one before its turn.
    [](Promise<int> p, Frame& victim) -> QCoro::Task<void> {
        co_await p.result();
        victim.handle.destroy();
    }(promise, later);
    // Filled in only now so that the victim queues third, behind the waiter that destroys it; that
    // waiter holds a reference and sees this handle when it resumes.
    later = awaitInFrame(promise, third);

    promise.complete(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 4);
    EXPECT_EQ(third, 0);
    // Only this frame is left to destroy: the second waiter has already destroyed `later`.
    earlier.handle.destroy();
}

} // namespace TOVIK_UNITY_ID
} // namespace
