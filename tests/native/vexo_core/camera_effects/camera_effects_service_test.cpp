/*
 * Drives the effects service through a bridge, a scheduler and a delivery queue that the test
 * steps by hand. A command goes in through reply, a processor from the factory is attached to a
 * track through the bridge, and the outcomes of pushed frames move the status from applying to
 * active, idle or failed. setEffect and clear run one at a time, so a setEffect that waits for its
 * first frame holds back those behind it. Replies and status events show up only after settle, and
 * deadlines pass only on advance, so the order of these calls matters.
 */
#include "native/vexo_core/camera_effects/camera_effects_service.h"
#include "tests/native/vexo_core/camera_effects/effects_service_fakes.h"

#include <gtest/gtest.h>
#include <thread>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeBridge;
using test::ManualDelivery;
using test::ManualScheduler;
using test::ScriptedFactory;

using Answer = std::shared_ptr<std::optional<CameraEffectsReply>>;

CameraEffectStatus status(CameraEffectPhase phase, CameraEffect effect, std::int64_t generation,
                          std::optional<std::string_view> code = std::nullopt) {
    return {phase, effect, generation,
            code ? std::optional<std::string>(std::string(*code)) : std::nullopt};
}

const CameraEffectStatus kIdle0 = status(CameraEffectPhase::idle, CameraEffect::none, 0);

struct ServiceRig {
    // Each flag takes one dependency away: a null factory, or a bridge that is not installed. The
    // fields declared further down already have their initial values when this body runs.
    explicit ServiceRig(bool withBridge = true, bool withProcessors = true) {
        service = CameraEffectsService::make(withProcessors ? factory : nullptr, scheduler,
                                             delivery, composites);
        // The observer keeps a pointer to this rig, so a rig must stay where it was built.
        service->setStatusObserver(
            [this](const CameraEffectStatus& told) { announced.push_back(told); });
        if (withBridge) {
            service->install(bridge);
        }
    }

    Answer send(CameraEffectsRequest request) {
        // An empty optional means no reply yet, which differs from a reply that holds a failure.
        // The callback shares ownership, so a late reply still has a place to go. order collects
        // answers as replies arrive, not as commands were sent.
        auto answer = std::make_shared<std::optional<CameraEffectsReply>>();
        service->reply(request, [answer, this](const CameraEffectsReply& reply) {
            *answer = reply;
            order.push_back(answer);
        });
        return answer;
    }
    Answer set(std::string track, CameraEffect effect, std::int64_t generation) {
        return send(SetEffectRequest{std::move(track), effect, generation});
    }
    Answer clear(std::int64_t generation) { return send(ClearRequest{generation}); }
    void settle() { delivery->drain(); }
    // Pushes frames of the track from `fromNs` on, one every 33 ms of frame time.
    void frames(const std::string& track, std::int64_t fromNs, int count) {
        for (int i = 0; i < count; ++i) {
            bridge->push(track, fromNs + i * 33'000'000);
        }
    }
    // setEffect on camera/1 answered by its first frame, composited: active.
    void activate(CameraEffect effect = CameraEffect::blur, std::int64_t generation = 1) {
        // The frame can be pushed before settle because set attaches before it returns.
        // Announcements are cleared at the end so that a test sees just what follows. A failing
        // ASSERT leaves this helper only, not the calling test.
        const Answer answer = set("camera/1", effect, generation);
        bridge->push("camera/1", 0);
        settle();
        ASSERT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
        ASSERT_EQ(service->currentStatus().phase, CameraEffectPhase::active);
        announced.clear();
    }

    std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ManualDelivery> delivery = std::make_shared<ManualDelivery>();
    std::shared_ptr<CameraCompositeLog> composites =
        std::make_shared<CameraCompositeLog>(true, 512);
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
    std::shared_ptr<CameraEffectsService> service;
    std::vector<CameraEffectStatus> announced;
    std::vector<Answer> order;
};

CameraEffectsReply failure(const CameraEffectsFailure& failure) {
    return failure;
}

TEST(CameraEffectsService, RefusedSetEffectsChangeNothingButTheGeneration) {
    // The first three rows are turned down before applying is announced, so the status keeps
    // generation 0. The other four fail while attaching: observers see applying and then idle,
    // both with generation 5, and the processor already made has to be retired. An unknown track
    // gets its own failure; other bridge errors, foreign ones included, become
    // initializationFailed.
    const struct {
        const char* name;
        bool bridge;
        bool processors;
        bool factoryFails;
        FakeBridge::AttachError attachError;
        const char* track;
        CameraEffectsReply reply;
        bool announcesIdle;
    } cases[] = {
        {"no processors", true, false, false, FakeBridge::AttachError::none, "camera/1",
         failure(CameraEffectsFailure::unsupported()), false},
        {"no bridge", false, true, false, FakeBridge::AttachError::none, "camera/1",
         failure(CameraEffectsFailure::integrationUnavailable()), false},
        {"factory fails", true, true, true, FakeBridge::AttachError::none, "camera/1",
         failure(CameraEffectsFailure::initializationFailed()), false},
        {"unknown track", true, true, false, FakeBridge::AttachError::none, "camera/9",
         failure(CameraEffectsFailure::trackNotFound()), true},
        {"bridge says unknown track", true, true, false, FakeBridge::AttachError::unknownTrack,
         "camera/1", failure(CameraEffectsFailure::trackNotFound()), true},
        {"bridge fails", true, true, false, FakeBridge::AttachError::failed, "camera/1",
         failure(CameraEffectsFailure::initializationFailed()), true},
        {"bridge throws its own error", true, true, false, FakeBridge::AttachError::foreign,
         "camera/1", failure(CameraEffectsFailure::initializationFailed()), true},
    };
    for (const auto& c : cases) {
        ServiceRig rig(c.bridge, c.processors);
        rig.factory->fails = c.factoryFails;
        rig.bridge->attachError = c.attachError;
        const Answer answer = rig.set(c.track, CameraEffect::dim, 5);
        rig.settle();
        EXPECT_EQ(*answer, c.reply) << c.name;
        const auto idle5 = status(CameraEffectPhase::idle, CameraEffect::none, 5);
        EXPECT_EQ(rig.service->currentStatus(), c.announcesIdle ? idle5 : kIdle0) << c.name;
        if (c.announcesIdle) {
            EXPECT_EQ(
                rig.announced,
                (std::vector{status(CameraEffectPhase::applying, CameraEffect::dim, 5), idle5}))
                << c.name;
            EXPECT_EQ(rig.factory->made(0)->retired.load(), 1) << c.name;
        } else {
            EXPECT_TRUE(rig.announced.empty()) << c.name;
        }
        // The next command runs: nothing was left holding the line.
        const Answer next = rig.clear(6);
        rig.settle();
        EXPECT_EQ(*next, CameraEffectsReply{CameraEffectsDone{}}) << c.name;
    }
}

TEST(CameraEffectsService, SetEffectWaitsForTheFirstFrameThenTheFirstCompositeMakesItActive) {
    ServiceRig rig;
    const Answer answer = rig.set("camera/1", CameraEffect::blur, 3);
    rig.settle();
    // The track is attached but has no frame yet, so the reply is held back although applying has
    // already been announced.
    EXPECT_FALSE(*answer);
    EXPECT_EQ(rig.announced,
              std::vector{status(CameraEffectPhase::applying, CameraEffect::blur, 3)});

    // available is answered while the setEffect waits.
    const Answer available = rig.send(AvailableRequest{});
    rig.settle();
    EXPECT_EQ(*available, CameraEffectsReply{true});

    // A substitute shows that frames flow, which is enough for the reply. It takes a composited
    // frame to turn applying into active.
    rig.factory->made(0)->substitute = true;
    rig.bridge->push("camera/1", 1000);
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
    EXPECT_EQ(rig.service->currentStatus().phase, CameraEffectPhase::applying);

    rig.factory->made(0)->substitute = false;
    rig.bridge->push("camera/1", 2000);
    rig.settle();
    EXPECT_EQ(rig.announced.back(), status(CameraEffectPhase::active, CameraEffect::blur, 3));
    const auto records = rig.composites->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].use, CameraCompositeUse{CameraCompositeSubstitution::renderFailed});
    EXPECT_EQ(records[1].frameTimestampNs, 2000);
    EXPECT_EQ(records[1].generation, 3);
    // Neither deadline is left to fire.
    rig.scheduler->advance(5);
    rig.settle();
    EXPECT_EQ(rig.service->currentStatus().phase, CameraEffectPhase::active);
}

TEST(CameraEffectsService, ATrackWithoutFramesFailsAtTheAttachDeadlineAndTheQueuedCommandRuns) {
    ServiceRig rig;
    const Answer first = rig.set("camera/1", CameraEffect::blur, 1);
    // Queued behind the first: until that one is answered, camera/2 is not attached and no
    // applying is announced for it.
    const Answer second = rig.set("camera/2", CameraEffect::dim, 2);
    rig.settle();
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    EXPECT_FALSE(rig.bridge->attached("camera/2"));

    // 0.74 falls just short; the next 0.01 reaches the 0.75 deadline, at which the waiting command
    // is answered.
    rig.scheduler->advance(0.74);
    rig.settle();
    EXPECT_FALSE(*first);
    rig.scheduler->advance(0.01);
    rig.settle();
    EXPECT_EQ(*first, failure(CameraEffectsFailure::trackNotProcessable()));
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    EXPECT_EQ(rig.factory->made(0)->retired.load(), 1);
    EXPECT_TRUE(rig.bridge->attached("camera/2"));
    EXPECT_EQ(rig.announced,
              (std::vector{status(CameraEffectPhase::applying, CameraEffect::blur, 1),
                           status(CameraEffectPhase::idle, CameraEffect::none, 1),
                           status(CameraEffectPhase::applying, CameraEffect::dim, 2)}));

    rig.bridge->push("camera/2", 0);
    rig.settle();
    EXPECT_EQ(*second, CameraEffectsReply{CameraEffectsDone{}});
    ASSERT_EQ(rig.order.size(), 2u);
    // Compares the shared pointers, so this checks which command was answered first and not what
    // the replies say.
    EXPECT_EQ(rig.order[0], first);
    EXPECT_EQ(rig.order[1], second);
}

TEST(CameraEffectsService, FramesThatAllComeBackSubstitutedEndInIdleNeverFailed) {
    ServiceRig rig;
    rig.factory->substituteAll = true;
    const Answer answer = rig.set("camera/1", CameraEffect::blur, 1);
    // Ten frames 33 ms apart cover 0 to 297 ms. The reply comes although none of them is
    // composited.
    rig.frames("camera/1", 0, 10);
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
    // The deadline for a first composite passes and the effect is dropped. An effect that was
    // never active ends in idle; failed is for one that worked and then stopped.
    rig.scheduler->advance(0.75);
    // These 30 substitutes span 957 ms, enough to fail an active effect, but the track is no
    // longer attached.
    rig.frames("camera/1", 330'000'000, 30);
    rig.settle();
    EXPECT_EQ(rig.announced,
              (std::vector{status(CameraEffectPhase::applying, CameraEffect::blur, 1),
                           status(CameraEffectPhase::idle, CameraEffect::none, 1)}));
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
}

TEST(CameraEffectsService, SubstitutesAfterActivationFailTheEffectOnceTheySpanThreeQuarters) {
    const struct {
        std::int64_t span;
        bool fails;
    } cases[] = {{749'999'999, false}, {750'000'000, true}};
    // The rows sit one nanosecond apart, so a span of exactly 750 ms already fails. It is taken
    // from frame timestamps: the scheduler is not advanced in this test.
    for (const auto& c : cases) {
        ServiceRig rig;
        rig.activate(CameraEffect::dim, 4);
        rig.factory->made(0)->substitute = true;
        rig.bridge->push("camera/1", 1'000'000'000);
        rig.bridge->push("camera/1", 1'000'000'000 + c.span);
        rig.settle();
        const auto failed = status(CameraEffectPhase::failed, CameraEffect::dim, 4,
                                   CameraEffectStatusCode::processingFailed);
        if (c.fails) {
            EXPECT_EQ(rig.announced, std::vector{failed}) << c.span;
            // Announced once; the effect stays attached and further outcomes change nothing.
            rig.bridge->push("camera/1", 3'000'000'000);
            rig.factory->made(0)->substitute = false;
            rig.bridge->push("camera/1", 3'100'000'000);
            rig.settle();
            EXPECT_EQ(rig.announced, std::vector{failed}) << c.span;
            EXPECT_TRUE(rig.bridge->attached("camera/1"));
        } else {
            EXPECT_TRUE(rig.announced.empty()) << c.span;
            // A composite between substitutes starts the run again.
            rig.factory->made(0)->substitute = false;
            // The composite at 1.8 s ends the run begun at 1.0 s. The substitutes at 1.9 and 2.6 s
            // span 0.7 s, below the limit; counted from 1.0 s they would span 1.6 s and fail.
            rig.bridge->push("camera/1", 1'800'000'000);
            rig.factory->made(0)->substitute = true;
            rig.bridge->push("camera/1", 1'900'000'000);
            rig.bridge->push("camera/1", 2'600'000'000);
            rig.settle();
            EXPECT_TRUE(rig.announced.empty()) << c.span;
        }
    }
}

TEST(CameraEffectsService, TheSameTrackTakesTheNewEffectAtOnceAndMustCompositeAgain) {
    ServiceRig rig;
    rig.activate(CameraEffect::blur, 1);
    // No new frame is needed for the reply, since this track is already attached and delivering.
    const Answer answer = rig.set("camera/1", CameraEffect::dim, 2);
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
    EXPECT_EQ(rig.announced,
              std::vector{status(CameraEffectPhase::applying, CameraEffect::dim, 2)});
    EXPECT_EQ(rig.factory->made(0)->retired.load(), 1);
    // One attach in all: the processor is swapped behind the existing attachment.
    EXPECT_EQ(rig.bridge->calls(), (std::vector<std::string>{"attach camera/1"}));

    // Without a composite from the new processor the effect is dropped at the deadline.
    rig.factory->made(1)->substitute = true;
    rig.bridge->push("camera/1", 5'000'000'000);
    // That blur was active does not count for dim, which needs a composite of its own. Without one
    // it goes idle at the deadline, not failed.
    rig.scheduler->advance(0.75);
    rig.settle();
    EXPECT_EQ(rig.announced.back(), status(CameraEffectPhase::idle, CameraEffect::none, 2));
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    EXPECT_EQ(rig.factory->made(1)->retired.load(), 1);
}

TEST(CameraEffectsService, ASecondTrackDetachesTheFirstAfterApplyingIsAnnounced) {
    ServiceRig rig;
    rig.activate(CameraEffect::blur, 1);
    std::vector<CameraEffectStatus> toldBeforeDetach;
    // Settling inside the callback brings out what was queued by then. If applying were announced
    // after the detach, toldBeforeDetach would stay empty.
    rig.bridge->duringDetach = [&] {
        rig.settle();
        toldBeforeDetach = rig.announced;
    };
    const Answer answer = rig.set("camera/2", CameraEffect::dim, 2);
    EXPECT_EQ(toldBeforeDetach,
              std::vector{status(CameraEffectPhase::applying, CameraEffect::dim, 2)});
    EXPECT_EQ(rig.bridge->calls(),
              (std::vector<std::string>{"attach camera/1", "detach camera/1", "attach camera/2"}));
    EXPECT_EQ(rig.factory->made(0)->retired.load(), 1);
    rig.settle();
    // Unlike a change on the same track, a new track has to deliver a frame before the reply.
    EXPECT_FALSE(*answer);
    rig.bridge->push("camera/2", 0);
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
}

TEST(CameraEffectsService, ClearGoesIdleWithItsGenerationWithoutAnEvent) {
    ServiceRig rig;
    rig.activate();
    // The caller learns of the clear from its reply, so no idle event is sent; the status still
    // takes generation 9.
    const Answer answer = rig.clear(9);
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
    EXPECT_EQ(rig.service->currentStatus(), status(CameraEffectPhase::idle, CameraEffect::none, 9));
    EXPECT_TRUE(rig.announced.empty());
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    EXPECT_EQ(rig.factory->made(0)->retired.load(), 1);
    // Frames that still arrive through a kept handler change nothing.
    EXPECT_FALSE(rig.bridge->push("camera/1", 99));
}

TEST(CameraEffectsService, UninstallTellsWhatItTookAway) {
    {
        // An active effect is reported as failed, with its generation and a code. The track is
        // detached before the bridge is relinquished.
        ServiceRig rig;
        rig.activate(CameraEffect::blur, 2);
        rig.service->uninstall();
        rig.settle();
        EXPECT_EQ(rig.announced,
                  std::vector{status(CameraEffectPhase::failed, CameraEffect::blur, 2,
                                     CameraEffectStatusCode::integrationUnavailable)});
        EXPECT_EQ(rig.bridge->calls(),
                  (std::vector<std::string>{"attach camera/1", "detach camera/1", "relinquish"}));
        EXPECT_FALSE(rig.service->isBridgeInstalled());
    }
    {
        // Here the command still waits for a frame. It receives the failure itself, so the event
        // is a plain idle without a code.
        ServiceRig rig;
        const Answer answer = rig.set("camera/1", CameraEffect::dim, 3);
        rig.settle();
        rig.announced.clear();
        rig.service->uninstall();
        rig.settle();
        EXPECT_EQ(*answer, failure(CameraEffectsFailure::integrationUnavailable()));
        EXPECT_EQ(rig.announced,
                  std::vector{status(CameraEffectPhase::idle, CameraEffect::none, 3)});
        // Runs past the deadline the command had started, which must not produce a second event.
        rig.scheduler->advance(1);
        rig.settle();
        EXPECT_EQ(rig.announced.size(), 1u);
    }
    {
        // With no effect in place there is no event, and the bridge is not called.
        ServiceRig rig;
        rig.service->uninstall();
        rig.settle();
        EXPECT_TRUE(rig.announced.empty());
        EXPECT_EQ(rig.service->currentStatus(), kIdle0);
        EXPECT_TRUE(rig.bridge->calls().empty());
    }
}

TEST(CameraEffectsService, InstallingAnotherBridgeDropsTheEffectSilently) {
    ServiceRig rig;
    rig.activate();
    auto next = std::make_shared<FakeBridge>();
    // Unlike uninstall, replacing the bridge announces nothing. The old track is detached and the
    // processor retired, yet the status goes on reading active.
    rig.service->install(next);
    rig.settle();
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    EXPECT_EQ(rig.factory->made(0)->retired.load(), 1);
    EXPECT_EQ(rig.service->currentStatus().phase, CameraEffectPhase::active);
    EXPECT_TRUE(rig.announced.empty());
}

TEST(CameraEffectsService, TeardownAnswersEveryCommandStillWaiting) {
    ServiceRig rig;
    const Answer waiting = rig.set("camera/1", CameraEffect::blur, 1);
    const Answer queuedSet = rig.set("camera/2", CameraEffect::dim, 2);
    const Answer queuedClear = rig.clear(3);
    rig.settle();
    // Teardown empties the line: the waiting command and both behind it get the same failure, so
    // none of the callers is left without a reply.
    rig.service->teardown();
    rig.settle();
    for (const Answer& answer : {waiting, queuedSet, queuedClear}) {
        EXPECT_EQ(*answer, failure(CameraEffectsFailure::integrationUnavailable()));
    }
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    // No event comes with the teardown; the status stays at the last one announced before it.
    EXPECT_EQ(rig.service->currentStatus().phase, CameraEffectPhase::applying);
    // The observer is gone; the bridge stays installed and the service serves again.
    const Answer again = rig.set("camera/1", CameraEffect::blur, 4);
    rig.bridge->push("camera/1", 0);
    rig.settle();
    EXPECT_EQ(*again, CameraEffectsReply{CameraEffectsDone{}});
    // The one entry is applying from the first command; the status changes of generation 4 reach
    // no observer.
    EXPECT_EQ(rig.announced.size(), 1u);
}

TEST(CameraEffectsService, ABridgeCallingTheHandlerInsideAttachAnswersAtOnce) {
    ServiceRig rig;
    rig.bridge->frameInsideAttach = true;
    const Answer answer = rig.set("camera/1", CameraEffect::blur, 1);
    const Answer next = rig.clear(2);
    // No push and no advance follow, so the frame handed in during attach is what answers the
    // command. If it were ignored, this clear would stay queued too.
    rig.settle();
    EXPECT_EQ(*answer, CameraEffectsReply{CameraEffectsDone{}});
    EXPECT_EQ(*next, CameraEffectsReply{CameraEffectsDone{}});
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
}

TEST(CameraEffectsService, AnAttachReturningAfterItsRecordWasDroppedIsDetachedAtOnce) {
    ServiceRig rig;
    // The bridge is uninstalled from another thread while attach runs.
    rig.bridge->duringAttach = [&] { std::thread([&] { rig.service->uninstall(); }).join(); };
    const Answer answer = rig.set("camera/1", CameraEffect::blur, 1);
    rig.settle();
    EXPECT_EQ(*answer, failure(CameraEffectsFailure::integrationUnavailable()));
    EXPECT_FALSE(rig.bridge->attached("camera/1"));
    // The detach has to come last, or the attachment made after the uninstall would be left on the
    // track.
    EXPECT_EQ(rig.bridge->calls().back(), "detach camera/1");
}

TEST(CameraEffectsService, FramesFromTheBridgesOwnThreadAgreeWithCommandsFromAnother) {
    ServiceRig rig;
    std::atomic<bool> stop{false};
    // Pushes to both tracks without pause, so frames can arrive in the middle of an attach or a
    // detach. Frame time moves 33 ms per turn, however fast the loop runs.
    std::thread frames([&] {
        std::int64_t at = 0;
        while (!stop) {
            rig.bridge->push("camera/1", at += 33'000'000);
            rig.bridge->push("camera/2", at);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 40; ++round) {
        rig.set(round % 2 ? "camera/1" : "camera/2",
                round % 3 ? CameraEffect::blur : CameraEffect::dim, round);
        rig.settle();
        // 0.8 is beyond the 0.75 deadline, so a command whose frame did not arrive in time is
        // ended and does not block the next round.
        rig.scheduler->advance(0.8);
        rig.settle();
        if (round % 5 == 0) {
            rig.clear(round);
        }
    }
    // stop comes before join, or the loop would not end. join comes before teardown and before the
    // captured locals go out of scope.
    stop = true;
    frames.join();
    rig.service->teardown();
    rig.settle();
    // Thread timing decides how single rounds end, so replies and events are not compared; the
    // check is that the two tracks are not both attached.
    EXPECT_FALSE(rig.bridge->attached("camera/1") && rig.bridge->attached("camera/2"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
