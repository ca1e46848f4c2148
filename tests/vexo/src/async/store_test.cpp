/*
 * Checks a registry that finds objects by type and can build them on demand with a coroutine. A
 * resolve or an init starts a builder, which parks at a Gate; opening that gate resumes it inside
 * open(), so a test can look at the store between the start and the end of a build. Builders refer
 * to their gate and their LazySession by address, so both must outlive a parked build.
 */
#include "tests/support/run_task.h"
#include "vexo/src/async/store.h"

#include <coroutine>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using tovik::test::runTask;
using vexo::Store;

namespace storetest {

// The virtual destructor makes the type polymorphic, so an object's dynamic type can be told from
// the type it is registered under. The expected texts spell out the namespace as well, so renaming
// it changes them.
struct Clock {
    virtual ~Clock() = default;
};
struct SystemClock final : Clock {};
// Carries the number of the build that made it, so a test can tell a rebuilt session from the
// first one.
struct Session {
    int generation = 0;
};
struct Router {};

// Holds builders at a point the test chooses.
class Gate {
public:
    auto wait() {
        struct Awaiter {
            Gate* gate;
            // Once the gate is open a builder passes without suspending.
            bool await_ready() const { return gate->_open; }
            // The gate only borrows the handle; the frame still belongs to the builder's task
            // machinery.
            void await_suspend(std::coroutine_handle<> h) { gate->_waiters.push_back(h); }
            void await_resume() const {}
        };
        return Awaiter{this};
    }
    void open() {
        // Set before the waiters resume, so a builder that waits here again goes straight through.
        _open = true;
        // Taking the list out first means that a resumed builder cannot change the vector being
        // walked.
        for (auto h : std::exchange(_waiters, {})) {
            h.resume();
        }
    }

private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Turns the exception into its text, so that a test can compare messages; an action that succeeds
// gives "no failure".
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// A lazy Session whose builds wait at a gate and fail while `failing` is set.
struct LazySession {
    explicit LazySession(Store& store) {
        store.addLazy<Session>([this](Store&) -> QCoro::Task<std::shared_ptr<Session>> {
            // Counted before the wait, so `builds` shows a build that has started but not
            // finished. The local copy keeps this build's own number: the second build makes a
            // session of generation 2.
            const int generation = ++builds;
            co_await gate->wait();
            // Read after the gate, so a test may still set `failing` while the build is parked.
            if (failing) {
                throw std::runtime_error("no database");
            }
            co_return std::make_shared<Session>(Session{generation});
        });
    }
    // A fresh gate for the next build.
    void rearm() { gate = std::make_unique<Gate>(); }

    std::unique_ptr<Gate> gate = std::make_unique<Gate>();
    int builds = 0;
    bool failing = false;
};

TEST(Store, InstancesAreFoundByTheirExactType) {
    Store store;
    auto clock = std::make_shared<SystemClock>();
    store.add<Clock>(clock);
    Router router;
    // Registered by reference: the address check below expects this very object back, not a copy.
    store.add(router);
    EXPECT_EQ(&store.get<Clock>(), clock.get());
    EXPECT_EQ(&store.get<Router>(), &router);
    EXPECT_EQ(runTask(store.resolve<Clock>()).get(), clock.get());

    // Registering again replaces.
    auto other = std::make_shared<SystemClock>();
    store.add<Clock>(other);
    EXPECT_EQ(&store.get<Clock>(), other.get());

    // A derived type, or a base of a registered type, is a different type.
    EXPECT_EQ(failureOf([&] { store.get<SystemClock>(); }),
              "storetest::SystemClock is not registered (Store)");
}

TEST(Store, FailureTexts) {
    Store store;
    LazySession lazy(store);
    EXPECT_EQ(failureOf([&] { store.get<Router>(); }),
              "storetest::Router is not registered (Store)");
    auto unregistered = store.resolve<Router>(); // fails through the task, not the call
    EXPECT_EQ(failureOf([&] { runTask(std::move(unregistered)); }),
              "storetest::Router is not registered (Store)");
    EXPECT_EQ(failureOf([&] { store.get<Session>(); }),
              "Service not initialized: storetest::Session");
    // Without a waiter this only sets the flag; a build parked here would end now, while `lazy`
    // still exists.
    lazy.gate->open();
}

TEST(Store, InterleavedResolvesShareOneBuild) {
    Store store;
    LazySession lazy(store);
    auto first = store.resolve<Session>();
    // Joins while the first build is parked at the gate, so the count must stay at 1.
    auto second = store.resolve<Session>();
    EXPECT_EQ(lazy.builds, 1);
    EXPECT_FALSE(first.isReady());
    lazy.gate->open();
    auto a = runTask(std::move(first));
    auto b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(&store.get<Session>(), a.get());
    EXPECT_EQ(runTask(store.resolve<Session>()), a); // built: no second build
    EXPECT_EQ(lazy.builds, 1);
}

TEST(Store, AFailedBuildFailsEveryWaiterAndTheNextDemandBuildsAgain) {
    Store store;
    LazySession lazy(store);
    lazy.failing = true;
    auto first = store.resolve<Session>();
    auto second = store.resolve<Session>();
    lazy.gate->open();
    EXPECT_EQ(failureOf([&] { runTask(std::move(first)); }), "no database");
    EXPECT_EQ(failureOf([&] { runTask(std::move(second)); }), "no database");
    // After a failed build the type is still registered but has no instance, hence this text and
    // not "is not registered".
    EXPECT_EQ(failureOf([&] { store.get<Session>(); }),
              "Service not initialized: storetest::Session");

    lazy.failing = false;
    // The old gate is open and would let the retry run straight through; a new one parks it again.
    lazy.rearm();
    auto retry = store.resolve<Session>();
    EXPECT_EQ(lazy.builds, 2);
    lazy.gate->open();
    EXPECT_EQ(runTask(std::move(retry))->generation, 2);
    EXPECT_EQ(store.get<Session>().generation, 2);
}

TEST(Store, InitWaitsForLazyBuildsAndFailsAtTheFirstFailure) {
    {
        Store store;
        store.add<Router>(std::make_shared<Router>());
        EXPECT_TRUE(store.init().isReady()); // nothing lazy: done at once
    }
    Store store;
    LazySession lazy(store);
    Gate clockGate;
    store.addLazy<Clock>([&](Store&) -> QCoro::Task<std::shared_ptr<Clock>> {
        co_await clockGate.wait();
        co_return std::make_shared<SystemClock>();
    });
    auto init = store.init();
    EXPECT_EQ(lazy.builds, 1);
    lazy.gate->open();
    // The session is built but the clock is still parked, so init is not done.
    EXPECT_FALSE(init.isReady());
    clockGate.open();
    EXPECT_NO_THROW(runTask(std::move(init)));
    EXPECT_NO_THROW(store.get<Clock>());

    Store failing;
    LazySession broken(failing);
    broken.failing = true;
    Gate slowGate;
    failing.addLazy<Clock>([&](Store&) -> QCoro::Task<std::shared_ptr<Clock>> {
        co_await slowGate.wait();
        co_return std::make_shared<SystemClock>();
    });
    auto failedInit = failing.init();
    broken.gate->open();
    // The clock is still held at `slowGate` here, so init must report the failure without waiting
    // for the other build.
    EXPECT_EQ(failureOf([&] { runTask(std::move(failedInit)); }), "no database");
    slowGate.open(); // the other build carries on to the end
    EXPECT_NO_THROW(failing.get<Clock>());
}

TEST(Store, FactoriesDescribeThemselves) {
    Store store;
    auto& instance = store.add<Clock>(std::make_shared<SystemClock>());
    EXPECT_EQ(instance.toString(), "Instance: storetest::Clock storetest::SystemClock");
    LazySession lazy(store);
    Gate gate;
    // The callback makes the factory itself, and the returned reference lets the test read the
    // same factory before and after its build.
    auto& clock = store.addFactory<Clock>([&](Store& s) {
        return std::make_unique<vexo::LazyStoreFactory<Clock>>(
            [&](Store&) -> QCoro::Task<std::shared_ptr<Clock>> {
                co_await gate.wait();
                co_return std::make_shared<SystemClock>();
            },
            s);
    });
    EXPECT_EQ(clock.toString(), "Lazy storetest::Clock null");
    auto resolving = store.resolve<Clock>();
    gate.open();
    runTask(std::move(resolving));
    EXPECT_EQ(clock.toString(), "Lazy storetest::Clock storetest::SystemClock");
    lazy.gate->open();
}

} // namespace storetest
