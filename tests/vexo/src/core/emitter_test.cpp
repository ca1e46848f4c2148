/*
 * Tests the ownership and notification rules that emitters are built on. A Dispose bag holds
 * release actions and runs them newest first; an emitter has such a bag besides its listeners, so
 * disposing it releases what was tied to it. Derived emitters, subscriptions and follow() listen
 * to other emitters and must let go of them again, even when a source has died first. Much of the
 * checking concerns changes made in the middle of a run, such as listeners that remove themselves,
 * add others, throw or destroy the emitter.
 */
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/error_report.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using vexo::Dispose;
using vexo::Emitter;
using vexo::LazyEmitter;
using vexo::PublicEmitter;
using vexo::ValueEmitter;

namespace {
namespace TOVIK_UNITY_ID {

using Log = std::vector<std::string>;

// Collects what emitters report as listener failures.
class CapturedUiErrors {
public:
    // The handler captures this object, so it must stay alive and in place while it is installed.
    // It has to be created before the code whose errors are expected.
    CapturedUiErrors() {
        vexo::installErrorHandlers(
            {[this](const vexo::UiError& e) { texts.push_back(vexo::errorText(e.error)); }});
    }
    // The handlers are reset before the list of texts is destroyed, so no later report can reach a
    // dead object.
    ~CapturedUiErrors() { vexo::resetErrorHandlers(); }

    std::vector<QString> texts;
};

// An action added while the bag is being disposed, or afterwards, is dropped without running. The
// second dispose() finds nothing left to do.
TEST(Dispose, RunsNewestFirstAndDropsLateActions) {
    Log log;
    Dispose bag;
    bag.addDispose([&] { log.push_back("A"); });
    bag.addDispose([&] {
        log.push_back("B");
        bag.addDispose([&] { log.push_back("added during dispose"); });
    });
    bag.addDispose([&] { log.push_back("C"); });
    EXPECT_FALSE(bag.disposed());
    bag.dispose();
    EXPECT_TRUE(bag.disposed());
    bag.addDispose([&] { log.push_back("added after dispose"); });
    bag.dispose();
    EXPECT_EQ(log, (Log{"C", "B", "A"}));
}

// C runs, B logs and throws, and A is left waiting. The bag already counts as disposed at that
// point, yet the next dispose() carries on with A. B is not tried again, and a third call does
// nothing.
TEST(Dispose, AFailingActionStopsTheRunAndTheRestRunsOnceLater) {
    Log log;
    Dispose bag;
    bag.addDispose([&] { log.push_back("A"); });
    bag.addDispose([&] {
        log.push_back("B");
        throw std::runtime_error("release failed");
    });
    bag.addDispose([&] { log.push_back("C"); });
    EXPECT_THROW(bag.dispose(), std::runtime_error);
    EXPECT_EQ(log, (Log{"C", "B"}));
    EXPECT_TRUE(bag.disposed());
    bag.dispose();
    bag.dispose();
    EXPECT_EQ(log, (Log{"C", "B", "A"}));
}

TEST(Dispose, DestroyingAnUndisposedBagReleasesEverything) {
    // Declared before the bag, so that the handler is in place when the bag's destructor reports.
    CapturedUiErrors errors;
    Log log;
    {
        Dispose bag;
        bag.addDispose([&] { log.push_back("A"); });
        bag.addDispose([&] { throw std::runtime_error("broken"); });
        bag.addDispose([&] { log.push_back("C"); });
    }
    // Unlike dispose(), destruction does not stop at a failure: the exception is reported and the
    // older action A still runs. An exception leaving a destructor would normally end the program.
    EXPECT_EQ(log, (Log{"C", "A"}));
    EXPECT_EQ(errors.texts, std::vector<QString>{"broken"});
}

TEST(Dispose, ObjectDisposesOnlyDisposables) {
    // The virtual destructor makes the type polymorphic, which a check of the object's real type
    // at run time needs.
    struct Plain {
        virtual ~Plain() = default;
        bool disposed = false;
        void dispose() { disposed = true; } // not a Disposable: left alone
    };
    // Overrides the function from Disposable and forwards to the plain one, so the flag shows that
    // the call came through that interface.
    struct Owned final : Plain, vexo::Disposable {
        void dispose() override { Plain::dispose(); }
    };
    Plain plain;
    Owned owned;
    PublicEmitter emitter;
    Dispose::object(&plain);
    // The pointer type says nothing about Disposable here, so the object itself has to be
    // examined. A plain object with a matching dispose() is not enough, and a null pointer is
    // accepted.
    Dispose::object(static_cast<Plain*>(&owned));
    Dispose::object(&emitter);
    Dispose::object(static_cast<Plain*>(nullptr));
    EXPECT_FALSE(plain.disposed);
    EXPECT_TRUE(owned.disposed);
    EXPECT_TRUE(emitter.disposed());
}

// disposeBy() returns its argument, so creating and tying fit in one expression. The owner
// disposes the child but does not delete it, which is why a unique_ptr takes it over on the next
// line.
TEST(Dispose, DisposeByTiesObjectsAndActionsToTheirOwner) {
    Log log;
    PublicEmitter owner;
    auto& child = vexo::disposeBy(*new ValueEmitter<int>(1), owner);
    std::unique_ptr<ValueEmitter<int>> childOwner(&child);
    vexo::disposeBy([&] { log.push_back("action"); }, owner);
    auto gone = std::make_unique<PublicEmitter>();
    vexo::disposeBy(*gone, owner);
    gone.reset(); // destroyed before its owner is disposed: the owner must not touch it
    owner.dispose();
    EXPECT_TRUE(child.disposed());
    EXPECT_EQ(log, Log{"action"});
}

// Registering the same function twice gives two separate registrations with their own ids;
// removing one leaves the other.
TEST(Emitter, ListenerAddedTwiceAndRemovedOnceIsCalledOnce) {
    PublicEmitter emitter;
    int calls = 0;
    auto listener = [&] { ++calls; };
    const auto first = emitter.addListener(listener);
    emitter.addListener(listener);
    emitter.removeListener(first);
    emitter.notifyListeners();
    EXPECT_EQ(calls, 1);
}

// After the removals 2, 5 and 6 remain, and the listener added last comes after them even though
// earlier places became free.
TEST(Emitter, RemovalsInAnyOrderKeepTheOthersInRegistrationOrder) {
    PublicEmitter emitter;
    std::vector<int> calls;
    std::vector<vexo::ListenerId> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(emitter.addListener([&calls, i] { calls.push_back(i); }));
    }
    for (int i : {7, 0, 3, 9, 4, 8, 1}) {
        emitter.removeListener(ids[static_cast<size_t>(i)]);
        emitter.removeListener(ids[static_cast<size_t>(i)]); // a second removal does nothing
    }
    emitter.addListener([&calls] { calls.push_back(10); });
    emitter.notifyListeners();
    EXPECT_EQ(calls, (std::vector<int>{2, 5, 6, 10}));
}

TEST(Emitter, ListenersRunInOrderAndChangesDuringANotificationFollowTheRules) {
    PublicEmitter emitter;
    Log log;
    // Both ids are declared ahead because the listener below captures them by reference; later
    // gets its real value after that listener is registered.
    vexo::ListenerId later{};
    vexo::ListenerId earlier = emitter.addListener([&] { log.push_back("earlier"); });
    emitter.addListener([&] {
        log.push_back("remover");
        emitter.removeListener(later);   // before its turn: not called
        emitter.removeListener(earlier); // already ran: nothing changes this time
        // A listener added during a notification waits for the next one. The second round adds
        // another, which again does not run yet, so "added" appears once in the second log.
        emitter.addListener([&] { log.push_back("added"); });
    });
    later = emitter.addListener([&] { log.push_back("later"); });
    emitter.addListener([&] { log.push_back("last"); });

    emitter.notifyListeners();
    EXPECT_EQ(log, (Log{"earlier", "remover", "last"}));
    log.clear();
    emitter.notifyListeners();
    EXPECT_EQ(log, (Log{"remover", "last", "added"}));
}

// One failing listener must not keep the others from hearing the change, nor throw into the code
// that made it.
TEST(Emitter, AThrowingListenerIsReportedAndTheNextStillRuns) {
    CapturedUiErrors errors;
    PublicEmitter emitter;
    int after = 0;
    emitter.addListener([] { throw std::runtime_error("listener broke"); });
    emitter.addListener([&] { ++after; });
    EXPECT_NO_THROW(emitter.notifyListeners());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(errors.texts, std::vector<QString>{"listener broke"});
}

TEST(Emitter, AListenerMayRemoveItselfOrDestroyTheEmitter) {
    auto emitter = std::make_unique<PublicEmitter>();
    int selfRemoving = 0;
    int afterDestroy = 0;
    vexo::ListenerId self{};
    // The id is captured by reference, since it is known only once addListener has returned. The
    // string of 64 characters gives the listener a capture that would be destroyed with it if
    // removal took effect in the middle of the call.
    self = emitter->addListener([&, captured = std::string(64, 'x')] {
        ++selfRemoving;
        emitter->removeListener(self);
        EXPECT_EQ(captured.size(), 64u); // its captures still exist after removing itself
    });
    // Destroying the emitter from within its own notification ends the round: the listener after
    // this one is not called, and notifyListeners must return without touching the freed emitter.
    emitter->addListener([&] { emitter.reset(); });
    emitter->addListener([&] { ++afterDestroy; });
    emitter->notifyListeners();
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(afterDestroy, 0);
    EXPECT_FALSE(emitter);
}

// The listeners outlive the release actions, so a notification sent from one of them is still
// heard. That puts "listener" between the two entries of the bag. Once dispose() is done,
// notifying does nothing and new actions are dropped.
TEST(Emitter, DisposeReleasesTheBagNewestFirstThenDropsListeners) {
    PublicEmitter emitter;
    Log log;
    emitter.addListener([&] { log.push_back("listener"); });
    emitter.addDispose([&] { log.push_back("first registered"); });
    emitter.addDispose([&] {
        log.push_back("last registered");
        emitter.notifyListeners(); // still heard while the bag runs
    });
    emitter.dispose();
    emitter.notifyListeners();
    emitter.addDispose([&] { log.push_back("too late"); });
    EXPECT_EQ(log, (Log{"last registered", "listener", "first registered"}));
    EXPECT_TRUE(emitter.disposed());
    EXPECT_FALSE(emitter.hasListeners());
}

// The exception leaves dispose() before the step that drops the listeners, although the emitter
// already reports itself as disposed.
TEST(Emitter, AFailingReleaseActionKeepsTheListeners) {
    PublicEmitter emitter;
    emitter.addListener([] {});
    emitter.addDispose([] { throw std::runtime_error("release failed"); });
    EXPECT_THROW(emitter.dispose(), std::runtime_error);
    EXPECT_TRUE(emitter.disposed());
    EXPECT_TRUE(emitter.hasListeners());
}

// Setting an equal value is silent, so listeners can rely on a real change.
TEST(ValueEmitter, NotifiesOnlyForADifferentValue) {
    ValueEmitter<std::string> name("ann");
    int calls = 0;
    name.addListener([&] { ++calls; });
    name.setValue("ann");
    EXPECT_EQ(calls, 0);
    name.setValue("bo");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name.value(), "bo");
}

// The computation runs on each change of a source, but its result is compared with the cached one
// before anybody is told. Sums 5 and 7 both give 1, so the second change stays silent; sum 8 gives
// 0 and notifies.
TEST(LazyEmitter, RecomputesOnEverySourceChangeButNotifiesOnlyWhenTheValueChanged) {
    ValueEmitter<int> a(1);
    ValueEmitter<int> b(2);
    int computed = 0;
    auto parity = Emitter::map({&a, &b}, [&] {
        ++computed;
        return (a.value() + b.value()) % 2;
    });
    int calls = 0;
    parity->addListener([&] { ++calls; });

    a.setValue(3); // sum 5: first result differs from "nothing cached": notifies
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(computed, 1);
    b.setValue(4); // sum 7: still odd
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(parity->value(), 1);
    EXPECT_EQ(computed, 2); // read from the cache
    b.setValue(5);          // sum 8: even
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(parity->value(), 0);
}

// An empty optional is not treated as a cached result. The two reads compute twice and the two
// notifications once each, which makes four; the last read finds 7 in the cache and adds none.
TEST(LazyEmitter, AnAbsentResultIsComputedAgainAtEveryRead) {
    int computed = 0;
    std::optional<int> source;
    LazyEmitter<std::optional<int>> lazy([&] {
        ++computed;
        return source;
    });
    int calls = 0;
    lazy.addListener([&] { ++calls; });
    EXPECT_FALSE(lazy.value().has_value());
    EXPECT_FALSE(lazy.value().has_value());
    EXPECT_EQ(computed, 2);
    lazy.notifyListeners(); // still nothing: equal
    EXPECT_EQ(calls, 0);
    source = 7;
    lazy.notifyListeners();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lazy.value(), 7);
    EXPECT_EQ(computed, 4);
}

TEST(EmitterMap, DisposingItUnsubscribesFromEverySource) {
    ValueEmitter<int> a(1);
    auto b = std::make_unique<ValueEmitter<int>>(2);
    // The function reads just a, but the map still listens to b, because the source list decides
    // and not what the function uses.
    auto sum = Emitter::map({&a, b.get()}, [&] { return a.value(); });
    EXPECT_TRUE(a.hasListeners());
    EXPECT_TRUE(b->hasListeners());
    sum->dispose();
    EXPECT_FALSE(a.hasListeners());
    EXPECT_FALSE(b->hasListeners());

    // A source that goes away first is simply skipped when the map is released.
    auto again = Emitter::map({&a, b.get()}, [&] { return a.value(); });
    b.reset();
    // Destroying the map without calling dispose() unsubscribes it too.
    again.reset();
    EXPECT_FALSE(a.hasListeners());
}

TEST(EmitterSubscribe, UnsubscribesInOrderAndAnEmptyListDoesNothing) {
    PublicEmitter a;
    PublicEmitter b;
    int calls = 0;
    // Even with no sources the result is a function that can be called.
    auto none = Emitter::subscribe({}, [&] { ++calls; });
    none();
    // One callback is registered with both emitters, and the returned function removes it from
    // both.
    auto both = Emitter::subscribe({&a, &b}, [&] { ++calls; });
    a.notifyListeners();
    b.notifyListeners();
    EXPECT_EQ(calls, 2);
    both();
    both(); // twice is harmless
    a.notifyListeners();
    EXPECT_EQ(calls, 2);
}

TEST(Subscription, ReNotifiesForAnySourceUntilDisposed) {
    PublicEmitter a;
    ValueEmitter<int> b(0);
    vexo::Subscription subscription;
    // add() returns the subscription, so calls can be chained.
    subscription.add(a).add(b);
    int calls = 0;
    subscription.addListener([&] { ++calls; });
    a.notifyListeners();
    b.setValue(1);
    EXPECT_EQ(calls, 2);
    subscription.dispose();
    EXPECT_FALSE(a.hasListeners());
    EXPECT_FALSE(b.hasListeners());
    // Adding to a disposed subscription must not leave a listener behind that nobody would remove.
    subscription.add(a); // after disposal: nothing is subscribed
    EXPECT_FALSE(a.hasListeners());
}

// follow() asks the function for the inner emitters again whenever the outer one notifies, moves
// its listeners over and calls back. The callback also runs when an inner emitter notifies, and
// the returned function ends all of it.
TEST(Emitter, FollowMovesToTheLatestInnerEmitterAndDropsTheOld) {
    vexo::PublicEmitter outer;
    vexo::PublicEmitter first;
    vexo::PublicEmitter second;
    vexo::PublicEmitter* current = &first;
    int calls = 0;
    const auto stop = vexo::follow(
        outer, [&] { return std::vector<vexo::Emitter*>{current}; }, [&] { ++calls; });

    first.notifyListeners();
    EXPECT_EQ(calls, 1);

    // The variable is captured by reference, so this alone changes nothing; the switch happens
    // with the next notification of the outer emitter.
    current = &second;
    outer.notifyListeners();
    EXPECT_EQ(calls, 2) << "switching the inner emitter is a change";
    EXPECT_FALSE(first.hasListeners());
    first.notifyListeners();
    EXPECT_EQ(calls, 2) << "the old inner emitter is no longer followed";
    second.notifyListeners();
    EXPECT_EQ(calls, 3);

    stop();
    outer.notifyListeners();
    second.notifyListeners();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(outer.hasListeners());
    EXPECT_FALSE(second.hasListeners());
}

TEST(Emitter, FollowSurvivesAnInnerEmitterThatDiedBeforeTheSwitch) {
    vexo::PublicEmitter outer;
    auto inner = std::make_unique<vexo::PublicEmitter>();
    vexo::PublicEmitter replacement;
    vexo::Emitter* current = inner.get();
    int calls = 0;
    vexo::Dispose bag;
    // The stop function that follow() returns is handed to the bag as a release action, so
    // disposing the bag ends the following.
    vexo::disposeBy(
        vexo::follow(
            outer, [&] { return std::vector<vexo::Emitter*>{current}; }, [&] { ++calls; }),
        bag);

    inner.reset(); // the old graph goes first, then the session says so
    // The new target has to be set before the outer emitter notifies, because that is when the
    // function is asked again and its pointers are used.
    current = &replacement;
    outer.notifyListeners();
    replacement.notifyListeners();
    // One call comes from the switch and one from the replacement; the death of the old inner
    // emitter does not count as a change.
    EXPECT_EQ(calls, 2);
    bag.dispose();
    EXPECT_FALSE(replacement.hasListeners());
}

} // namespace TOVIK_UNITY_ID
} // namespace
