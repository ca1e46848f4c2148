// The camera screen's background choice against scripted camera and effects hosts: when the
// control shows, what each choice sends, which statuses turn the choice back to off, and how the
// effect follows a camera that is reopened and goes when the screen closes.

#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/camera/scripted_effects.h"
#include "vexo/src/media/camera/camera_page_model.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using test::ScriptedCamera;
using test::ScriptedEffects;
using tovik::test::runTask;
using E = XCameraEffect;
using P = XCameraEffectPhase;

// Given to the model as its fourth text in page() and compared with backgroundNotice() in the
// tests, so both sides use one string.
const QString kStopped = QStringLiteral("Background effect stopped");

// Runs ten passes of the event loop, because a continuation run in one pass may queue another for
// the next. Work that needs more than ten passes is not waited for.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

class CameraPageBackgroundTest : public ::testing::Test {
protected:
    // Builds and starts a new model on the fixture's shared session and hosts, replacing the one
    // held before. The returned reference lasts until the model is reset or page() is called
    // again, so tests that need a second screen close and reset the first one beforehand.
    CameraPageModel& page() {
        CameraPageModel::Setup setup;
        setup.texts = {"Failed to access camera", "No camera found", "Camera error", kStopped};
        setup.normalize = [](CaptureRecord) -> QCoro::Task<QString> { co_return QString(); };
        setup.backend = &camera;
        setup.effects = &effects;
        model = std::make_unique<CameraPageModel>(session, std::move(setup));
        runTask(model->start());
        // Drops whatever start() asked of the effects host, so the call lists in the tests begin
        // with the first choice.
        effects.calls.clear();
        return *model;
    }

    // Closes the model before the session it refers to. A test may already have closed its model,
    // so close() has to bear a second call, and the model is null where a test reset it.
    void TearDown() override {
        if (model) {
            runTask(model->close());
        }
        runTask(session.close());
    }

    // Waits for the choice itself and then for follow-up work it left in the event loop, so the
    // expectations see the settled state.
    void choose(E effect) {
        runTask(model->setBackground(effect));
        settle();
    }

    // Members are destroyed in reverse order: the model goes first, then the session it refers to,
    // then the hosts both point at. Keep this order when adding members.
    ScriptedCamera camera;
    ScriptedEffects effects;
    CameraSession session{&camera};
    std::unique_ptr<CameraPageModel> model;
};

// Each row builds its own hosts, session and model instead of using page(), because availability
// and the camera list have to be scripted before start() runs.
TEST_F(CameraPageBackgroundTest, TheControlShowsOnlyWhileTheHostOffersEffectsToAnOpenCamera) {
    const struct {
        const char* name;
        bool available;
        bool availableFails;
        bool noCamera;
        bool shows;
    } cases[] = {
        {"offered", true, false, false, true},
        {"not offered", false, false, false, false},
        {"the host cannot say", true, true, false, false},
        {"no camera", true, false, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedCamera own;
        if (row.noCamera) {
            own.cameras.clear();
        }
        ScriptedEffects offered;
        offered.isAvailable = row.available;
        // The third row leaves isAvailable true and adds a failure, which shows that a failed
        // query counts as not offered.
        if (row.availableFails) {
            offered.availableFailure = XCameraException(QStringLiteral("channel_error"));
        }
        CameraSession ownSession(&own);
        CameraPageModel::Setup setup;
        setup.backend = &own;
        setup.effects = &offered;
        CameraPageModel screen(ownSession, std::move(setup));
        runTask(screen.start());
        EXPECT_EQ(screen.showsBackground(), row.shows);
        // A choice without the control changes nothing.
        if (!row.shows) {
            runTask(screen.setBackground(E::blur));
            EXPECT_EQ(screen.background(), E::none);
            EXPECT_EQ(std::count_if(offered.calls.begin(), offered.calls.end(),
                                    [](const QString& c) { return c.startsWith("set"); }),
                      0);
        }
        // The screen closes before its session, and both before the scripted hosts go out of scope
        // at the end of the row.
        runTask(screen.close());
        runTask(ownSession.close());
    }
}

// The steps run on one model and build on each other. Each command that is sent takes the next
// number, a clear included, while a repeated choice takes none: blur 1, dim 2, clear 3, then dim
// 4.
TEST_F(CameraPageBackgroundTest, EachChoiceSendsTheNextGenerationForTheOpenCamera) {
    auto& screen = page();
    ASSERT_TRUE(screen.showsBackground());
    const struct {
        E choice;
        std::vector<QString> sent;
        std::int64_t generation;
    } steps[] = {
        {E::blur, {"set camera/1 blur 1"}, 1},
        {E::blur, {}, 1}, // the same choice again sends
                          // nothing
        {E::dim, {"set camera/1 dim 2"}, 2},
        {E::none, {"clear 3"}, 3},
        {E::none, {}, 3},
        {E::dim, {"set camera/1 dim 4"}, 4},
    };
    for (const auto& step : steps) {
        effects.calls.clear();
        choose(step.choice);
        EXPECT_EQ(screen.background(), step.choice);
        EXPECT_EQ(effects.calls, step.sent);
        EXPECT_EQ(screen.effectGeneration(), step.generation);
        EXPECT_FALSE(screen.backgroundNotice());
    }
}

// A status counts only if it carries the latest generation. The choice of blur is generation 1, so
// a status with 1 moves the phase or stops the effect, while one with 0 is ignored and leaves the
// phase idle and the choice at blur.
TEST_F(CameraPageBackgroundTest, AFailureOrADropOfTheLatestGenerationTurnsTheChoiceOff) {
    const struct {
        const char* name;
        XCameraEffectStatus status; // generation 1 is the choice's own
        bool stops;
        P phase;
    } cases[] = {
        {"applying", {P::applying, E::blur, 1, {}}, false, P::applying},
        {"active", {P::active, E::blur, 1, {}}, false, P::active},
        {"processing failed",
         {P::failed, E::blur, 1, QStringLiteral("processing_failed")},
         true,
         P::idle},
        {"bridge gone",
         {P::failed, E::blur, 1, QStringLiteral("integration_unavailable")},
         true,
         P::idle},
        {"dropped before it showed", {P::idle, E::none, 1, {}}, true, P::idle},
        {"a failure of an older command", {P::failed, E::dim, 0, {}}, false, P::idle},
        {"an active of an older command", {P::active, E::dim, 0, {}}, false, P::idle},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto& screen = page();
        choose(E::blur);
        // Forgets the blur command itself, so what is recorded from here on is the model's
        // reaction to the announced status.
        effects.calls.clear();
        effects.announce(row.status);
        settle();
        EXPECT_EQ(screen.effectPhase(), row.phase);
        if (row.stops) {
            EXPECT_EQ(screen.background(), E::none);
            EXPECT_EQ(screen.backgroundNotice(), kStopped);
            // What the host may still hold is let go of.
            EXPECT_EQ(effects.calls, std::vector<QString>{"clear 2"});
            // The next choice starts afresh, without the notice.
            choose(E::dim);
            EXPECT_FALSE(screen.backgroundNotice());
            EXPECT_EQ(screen.background(), E::dim);
        } else {
            EXPECT_EQ(screen.background(), E::blur);
            EXPECT_FALSE(screen.backgroundNotice());
            EXPECT_TRUE(effects.calls.empty());
        }
        // The next row needs a new model, whose first choice is generation 1 again as the table
        // assumes.
        runTask(model->close());
        model.reset();
    }
}

TEST_F(CameraPageBackgroundTest, ARefusalTurnsTheChoiceOffUnlessANewerChoiceFollowed) {
    auto& screen = page();
    effects.refusal = XCameraException(QStringLiteral("track_not_processable"),
                                       QStringLiteral("no frame reached the processor"));
    choose(E::blur);
    EXPECT_EQ(screen.background(), E::none);
    EXPECT_EQ(screen.backgroundNotice(), kStopped);

    // A refusal that comes back after the user chose again belongs to the older choice.
    effects.hold = Promise<void>();
    effects.calls.clear();
    // Started but not waited for: the host holds the call, so running it to its end here would
    // never return.
    auto first = screen.setBackground(E::blur);
    settle();
    effects.refusal.reset();
    // Taking the hold out of the host lets the next command through, while the first call still
    // waits on the promise kept here.
    Promise<void> held = *std::exchange(effects.hold, std::nullopt);
    effects.refusal = XCameraException(QStringLiteral("track_not_found"));
    // This choice finishes before the first call is released, so the refusal comes back when
    // generation 4 is already the latest.
    runTask(screen.setBackground(E::none));
    held.complete();
    runTask(std::move(first));
    settle();
    EXPECT_EQ(screen.background(), E::none);
    EXPECT_FALSE(screen.backgroundNotice());
    // Numbering goes on from the first half of the test: the refused blur took 1 and turning it
    // off took 2, so this blur is 3 and the clear is 4.
    EXPECT_EQ(effects.calls, (std::vector<QString>{"set camera/1 blur 3", "clear 4"}));
}

TEST_F(CameraPageBackgroundTest, ACameraReopenedForSoundGetsTheEffectAgain) {
    auto& screen = page();
    choose(E::dim);
    runTask(screen.takeVideo());
    settle();
    ASSERT_TRUE(screen.recording());
    // Recording reopens the camera with sound under a new handle, so the unchanged choice is sent
    // once more, for camera/2 and with generation 2.
    EXPECT_EQ(effects.calls, (std::vector<QString>{"set camera/1 dim 1", "set camera/2 dim 2"}));
    EXPECT_EQ(screen.background(), E::dim);
    // Flipping keeps the camera's handle, and so the effect.
    effects.calls.clear();
    // The recording has to end first, because a session does not flip while one is running.
    runTask(screen.endVideo());
    runTask(screen.flipCamera());
    settle();
    EXPECT_TRUE(effects.calls.empty());
}

// Closing takes a generation like any other clear, hence 2 after the blur. The listener must be
// gone as well, or a later status would reach a closed screen.
TEST_F(CameraPageBackgroundTest, ClosingTheScreenRemovesTheEffectAndStopsListening) {
    auto& screen = page();
    choose(E::blur);
    effects.calls.clear();
    runTask(screen.close());
    settle();
    EXPECT_EQ(effects.calls, std::vector<QString>{"clear 2"});
    EXPECT_FALSE(effects.listener);
    model.reset();

    // Closed without an effect: nothing to remove.
    auto& plain = page();
    // page() has emptied the call list, so the expectation below covers this close alone.
    runTask(plain.close());
    settle();
    EXPECT_TRUE(effects.calls.empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
