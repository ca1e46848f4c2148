/*
 * Checks that a caller waiting for the slot of an envelope's bubble gets it at once, gets it when
 * it arrives, or gets an exception when the landings are destroyed. Each wait runs as a detached
 * coroutine that writes its result into variables of the test, and settleLandings() lets the
 * resumed ones finish before these are read.
 */
#include "app/models/chat_actions/envelope_landings.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/detach.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// Holds landings, answer and failed by reference beyond the call when land() suspends, so answer
// and failed must outlive the wait.
QCoro::Task<void> awaitLanding(EnvelopeLandings& landings, std::int64_t id,
                               std::optional<EnvelopeBubbleSlot> shown,
                               std::optional<EnvelopeBubbleSlot>& answer, bool& failed) {
    try {
        answer = co_await landings.land(id, std::move(shown));
    } catch (const std::exception&) {
        failed = true;
    }
}

void settleLandings() {
    // Several rounds, since handling one event can post another.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST(EnvelopeLandingsTest, AnswersAtOnceOrWhenTheSectionArrivesAndNeverStrandsAWaiter) {
    EnvelopeLandings landings;
    std::optional<EnvelopeBubbleSlot> now, first, second;
    bool failed = false;
    vexo::detach(awaitLanding(landings, 5, EnvelopeBubbleSlot{"b5"}, now, failed));
    EXPECT_EQ(now, EnvelopeBubbleSlot{"b5"});
    EXPECT_FALSE(landings.waiting(5));

    vexo::detach(awaitLanding(landings, 6, std::nullopt, first, failed));
    vexo::detach(awaitLanding(landings, 6, std::nullopt, second, failed)); // the form asked again
    EXPECT_TRUE(landings.waiting(6));
    landings.arrived(7, EnvelopeBubbleSlot{"b7"}); // nobody waits for it
    landings.arrived(6, EnvelopeBubbleSlot{"b6"});
    settleLandings();
    EXPECT_EQ(first, EnvelopeBubbleSlot{"b6"});
    EXPECT_EQ(second, EnvelopeBubbleSlot{"b6"});
    EXPECT_FALSE(failed);
}

TEST(EnvelopeLandingsTest, ClosingTheChatFailsTheLandingsStillWaiting) {
    std::optional<EnvelopeBubbleSlot> answer;
    // Declared outside the inner scope, because the waiter writes here only after the landings are
    // gone.
    bool failed = false;
    {
        EnvelopeLandings landings;
        vexo::detach(awaitLanding(landings, 8, std::nullopt, answer, failed));
    }
    settleLandings();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(answer);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
