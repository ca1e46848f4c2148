/*
 * Checks how the stream scrolls itself to a section or to its newest end, first as bare path
 * arithmetic and then frame by frame. The path tests feed progress values straight into a
 * StreamFlightPath and compare pixels. The StreamScrolling tests run on a fake clock: they seed
 * sections, lay out once, make a request, run frames and then read section tops, the anchor and
 * the request's answer. Pixels are 0 at the newest end and fall below zero towards older messages.
 * An answer is true once the target is in place, and false when a later request takes over or the
 * section is not in the stream.
 */
#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_flight_path.h"
#include "tests/app/models/stream/stream_test_support.h"

#include <cmath>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::SectionPlacement;
using tovik::StreamAnchor;
using tovik::StreamController;
using tovik::StreamFlightPath;
using tovik::StreamSlot;
using tovik::test::FakeStreamSection;
using tovik::test::StreamFixture;

// Lets a test poll a coroutine without awaiting it: the optional stays empty while the task is
// pending and takes its result at the end. The coroutine writes through the raw pointer, so the
// optional must still exist when the task finishes; the tests declare it before the task.
QCoro::Task<void> keepAnswer(QCoro::Task<bool> task, std::optional<bool>* answer) {
    *answer = co_await std::move(task);
}

TEST(StreamFlightPath, AShortFlightFollowsTheCurveAndEndsAtItsTarget) {
    // The distance of 300 is below the limit of 900, so nothing is skipped. The curve is
    // symmetric, which puts the steepest point at 0.5 and half the way, -150, there too.
    StreamFlightPath path(tovik::curves::easeInOut, 0, -300, 900);
    EXPECT_EQ(path.skip(), 0);
    EXPECT_NEAR(path.crest(), 0.5, 1e-3);
    EXPECT_NEAR(path.advance(0.5), -150, 1e-9);
    EXPECT_EQ(path.advance(1.0), -300);
    EXPECT_TRUE(path.finished());
}

TEST(StreamFlightPath, ALongFlightAnimatesOnlyFarAndJumpsTheRestAtTheCrest) {
    StreamFlightPath path(tovik::curves::easeInOut, 0, -6000, 900);
    // Of 6000 pixels 900 are animated, so 6000 - 900 = 5100 are left to skip, with the sign of the
    // direction of travel.
    EXPECT_EQ(path.skip(), -5100);
    double previous = 0;
    double biggestStep = 0;
    double jumpedAt = -1;
    // Frame 18 gives a progress of exactly 1, so the last position can be compared without a
    // tolerance. Frame 9 falls on 0.5 itself, so the jump is expected on frame 10, at about 0.556.
    for (int frame = 1; frame <= 18; ++frame) {
        const double t = frame / 18.0;
        const double pixels = path.advance(t);
        if (std::abs(pixels - previous) > biggestStep) {
            biggestStep = std::abs(pixels - previous);
            jumpedAt = t;
        }
        previous = pixels;
    }
    EXPECT_EQ(previous, -6000);
    EXPECT_NEAR(biggestStep, 5100, 150); // the jump, plus one frame of motion
    EXPECT_GT(jumpedAt, 0.5);            // the first frame past the steepest point
    EXPECT_LT(jumpedAt, 0.5 + 2 / 18.0);
}

// A layout correction can make the new landing exactly the current position: the re-plan must
// not divide by the distance left, and the flight comes to rest there.
TEST(StreamFlightPath, RetargetingToWhereItIsComesToRestThereWithoutAJump) {
    for (const double t : {0.2, 0.5, 0.8}) {
        SCOPED_TRACE(t);
        StreamFlightPath path(tovik::curves::easeInOut, 0, -400, 900);
        double previous = path.advance(t);
        // The new landing equals the current position, so the distance left is 0 while the flight
        // still has speed. The three progress values cover the time before, at and after the
        // steepest point.
        path.retarget(previous);
        double biggestStep = 0;
        for (double u = t + 0.02; u < 1.0; u += 0.02) {
            const double pixels = path.advance(u);
            ASSERT_TRUE(std::isfinite(pixels));
            biggestStep = std::max(biggestStep, std::abs(pixels - previous));
            previous = pixels;
        }
        // On average a step of 0.02 covers 8 of the 400 pixels; 30 leaves room for the steep
        // middle of the curve but not for a jump.
        EXPECT_LT(biggestStep, 30); // no jump: at most the speed it had
        EXPECT_NEAR(path.advance(1.0), path.landing(), 1e-9);
        EXPECT_NEAR(path.landing(), path.eased(path.endTime()), 1e-9);
    }
}

TEST(StreamFlightPath, RetargetingKeepsPositionAndSpeedContinuous) {
    // The shifts put the new landing between -800 and -250, so the path is both lengthened and
    // shortened in mid-flight.
    for (const double shift : {-200.0, -20.0, 15.0, 350.0}) {
        SCOPED_TRACE(shift);
        StreamFlightPath path(tovik::curves::easeInOut, 0, -600, 900);
        const double t = 0.3;
        const double before = path.advance(t - 0.01);
        const double at = path.advance(t);
        path.retarget(-600 + shift);
        const double after = path.advance(t + 0.01);
        // Both steps span 0.01 of progress, so comparing their lengths compares speeds. The
        // tolerance is 35% of the earlier step plus one pixel, as the curve itself speeds up a
        // little between the two.
        EXPECT_NEAR(after - at, at - before, std::abs(at - before) * 0.35 + 1.0);
        double pixels = after;
        // Progress may go beyond 1.0 here and finished() decides when to stop, so the test does
        // not require a retargeted flight to end at 1.0.
        for (double u = t + 0.02; u <= 2.0 && !path.finished(); u += 0.02) {
            pixels = path.advance(u);
            ASSERT_TRUE(std::isfinite(pixels));
        }
        EXPECT_NEAR(pixels, -600 + shift, 1e-6);
    }
}

// Adds a view's behaviour to the fixture: moving the position lays the stream out again, so frames
// alone carry a flight forward.
class StreamScrolling : public StreamFixture {
protected:
    void SetUp() override {
        // The base creates the scroll position that followLikeAView() adds its listener to, so it
        // has to run first.
        StreamFixture::SetUp();
        followLikeAView();
    }
};

TEST_F(StreamScrolling, AFlightTenScreensAwayAnimatesOneAndAHalfAndBuildsNothingBetween) {
    std::vector<StreamController::SectionPtr> all;
    for (int i = 0; i < 400; ++i) {
        // The estimate is passed as 50 to match the true height; the default of 48 would shift the
        // landing as sections get measured.
        all.push_back(std::make_shared<FakeStreamSection>(at(i), 50, std::nullopt, 50));
    }
    seed(all);
    layout();
    // Ten screens up: 6000 pixels over sections of 58.
    const auto target = all[all.size() - 1 - 6000 / 58];
    // Forgets the slots of the first layout. The host records a slot only when it enters its
    // children, so from here on the set holds what the flight itself builds.
    host.everBuilt.clear();
    std::optional<bool> answer;
    auto task = keepAnswer(stream.scrollToSection(target, SectionPlacement::nearest), &answer);
    std::vector<double> trail{pixels()};
    // At most 25 frames, or 400 ms; the loop ends early once the request is answered.
    for (int i = 0; i < 25 && !answer; ++i) {
        runFramesFor(16ms);
        trail.push_back(pixels());
    }
    ASSERT_EQ(answer, true);
    EXPECT_EQ(boxTop(target), 8); // nearest from below: its top on the strip's top
    double jump = 0;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        jump = std::max(jump, std::abs(trail[i] - trail[i - 1]));
    }
    const double travelled = std::abs(trail.back() - trail.front());
    // The largest step is the skipped part plus one frame of motion. Taking it off the whole way
    // leaves the animated part, 1.5 * 600 = 900, give or take that frame.
    EXPECT_NEAR(travelled - jump, 1.5 * kHeight, 200);
    // Built: the start and the landing with their cache extents and the approach, never the
    // middle of the way.
    // Each side reaches half a screen beyond the box and the approach (1.5 screens) further
    // towards the other side: about 36 sections of 58; the 30 or so between stay unbuilt.
    const StreamSlot targetSlot = *stream.slotOf(*target);
    const StreamSlot newest = stream.newestSlot();
    for (StreamSlot slot : host.everBuilt) {
        const bool nearLanding = slot >= targetSlot - 10 && slot <= targetSlot + 36;
        const bool nearStart = slot >= newest - 36;
        EXPECT_TRUE(nearLanding || nearStart) << "slot " << slot;
    }
    // Keeps the loop above meaningful: target and newest lie 6000 / 58 = 103 sections apart, so
    // 103 - 72 = 31 slots belong to neither range.
    EXPECT_GT(newest - 36 - (targetSlot + 36), 25);
    EXPECT_EQ(stream.anchor(), StreamAnchor::free);
}

TEST_F(StreamScrolling, MeasurementsDuringAFlightMoveItsLandingWithoutAJump) {
    std::vector<StreamController::SectionPtr> all;
    for (int i = 0; i < 200; ++i) {
        all.push_back(std::make_shared<FakeStreamSection>(at(i), 50, std::nullopt, 50));
    }
    seed(all);
    layout();
    const auto target = all[120];
    std::optional<bool> answer;
    auto task = keepAnswer(stream.scrollToSection(target, SectionPlacement::center), &answer);
    std::vector<double> targetTops; // from the frame the target is laid out
    bool grown = false;
    for (int i = 0; i < 40 && !answer; ++i) {
        // Waits for three recorded tops, so that the flight's speed before the change is known
        // when the landing moves.
        if (!grown && targetTops.size() == 3) {
            // The target and pictures below it finish loading while it flies: its landing moves.
            grown = true;
            // The target grows by 200 and eight sections below it by 40 each, which moves the
            // landing by several hundred pixels.
            static_cast<FakeStreamSection&>(*target).trueHeight = 250;
            for (std::size_t j = 122; j < 130; ++j) {
                static_cast<FakeStreamSection&>(*all[j]).trueHeight = 90;
            }
            // A fake section does not announce a new height, so the layout that measures it has to
            // be started by hand.
            layout();
        }
        runFramesFor(16ms);
        // A section's offset comes from layout, so it is sampled only while the target is built.
        if (stream.builtSlots().contains(*stream.slotOf(*target))) {
            targetTops.push_back(boxTop(target));
        }
    }
    ASSERT_TRUE(grown);
    ASSERT_EQ(answer, true);
    // The strip is 600 less 8 at each end, 584 high. A box of 250 leaves 334, half of it above: 8
    // + 167 = 175.
    EXPECT_NEAR(boxTop(target), 8 + (584 - 250) / 2.0, 0.5); // centred in the strip
    // Position and speed stay continuous across the re-plan: frame steps change gradually.
    for (std::size_t i = 2; i < targetTops.size(); ++i) {
        const double step = targetTops[i] - targetTops[i - 1];
        const double previousStep = targetTops[i - 1] - targetTops[i - 2];
        EXPECT_LT(std::abs(step - previousStep), 30) << "frame " << i;
    }
}

TEST_F(StreamScrolling, ASectionAlreadyInViewNeedsNoFlight) {
    auto all = sections(30, 50);
    seed(all);
    layout();
    std::optional<bool> answer;
    // The section is third from the end and fully visible, so the answer is there without a single
    // frame and neither position nor anchor changes.
    auto task = keepAnswer(stream.scrollToSection(all[27], SectionPlacement::nearest), &answer);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(stream.flight(), nullptr);
    EXPECT_EQ(stream.anchor(), StreamAnchor::bottom);
    EXPECT_EQ(pixels(), 0);
    // This section was never added to the stream, so the request answers false at once.
    auto gone = section(50);
    std::optional<bool> none;
    auto other = keepAnswer(stream.scrollToSection(gone, SectionPlacement::nearest), &none);
    EXPECT_EQ(none, false);
}

TEST_F(StreamScrolling, UnderReducedMotionScrollingJumpsAndSettlesExactly) {
    tovik::motion().setReducedMotion(true);
    std::vector<StreamController::SectionPtr> all;
    for (int i = 0; i < 300; ++i) {
        // True heights run from 30 to 90 against the default estimate of 48, so a landing computed
        // from estimates alone would miss. The exact 8 below needs the measured heights.
        all.push_back(std::make_shared<FakeStreamSection>(at(i), 30 + i % 7 * 10));
    }
    seed(all);
    layout();
    std::optional<bool> answer;
    auto task = keepAnswer(stream.scrollToSection(all[40], SectionPlacement::nearest), &answer);
    runFramesFor(50ms);
    // The setting lives outside the fixture, so the test switches it back itself.
    tovik::motion().setReducedMotion(false);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(boxTop(all[40]), 8);
}

TEST_F(StreamScrolling, ALaterRequestForTheSameTargetJoinsTheFlightAndWins) {
    auto all = sections(200, 50);
    seed(all);
    layout();
    std::optional<bool> first;
    std::optional<bool> second;
    auto one = keepAnswer(stream.scrollToSection(all[20], SectionPlacement::center), &first);
    runFramesFor(48ms);
    // Same target and placement, three frames into the flight. Only the last caller gets true; the
    // first gets false although the stream does reach its section.
    auto two = keepAnswer(stream.scrollToSection(all[20], SectionPlacement::center), &second);
    runFramesFor(400ms);
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);
}

TEST_F(StreamScrolling, NewMessagesAtTheEndFlyInAndAHoldRestartsTheFlyIn) {
    seed(sections(40, 50));
    layout();
    auto newest = section(100, 700);
    // Sections added to the present can fly in, while those that seed() puts into the history do
    // not. The new one takes 100 plus a gap of 8, hence the -108 after layout.
    stream.addToPresent({newest});
    EXPECT_TRUE(stream.flyInPending());
    layout();
    EXPECT_EQ(pixels(), -108); // the view stays; the new section waits below the edge
    time.frame();              // the next frame starts the fly-in
    ASSERT_NE(stream.flight(), nullptr);
    EXPECT_FALSE(stream.flyInPending());
    runFramesFor(150ms);
    EXPECT_GT(pixels(), -108);
    EXPECT_LT(pixels(), 0);

    pos().hold(); // a pointer lands on the stream: the fly-in stops and waits
    EXPECT_EQ(stream.flight(), nullptr);
    EXPECT_TRUE(stream.flyInPending());
    const double held = pixels();
    runFramesFor(100ms);
    EXPECT_EQ(pixels(), held);
    // The hold keeps the fly-in pending, and the release starts a new flight from the held
    // position.
    pos().goBallistic(0); // released without a drag: the fly-in goes on
    ASSERT_NE(stream.flight(), nullptr);
    runFramesFor(320ms);
    EXPECT_EQ(pixels(), 0);
    EXPECT_EQ(stream.flight(), nullptr);
    EXPECT_EQ(boxTop(newest), kHeight - 100);
    EXPECT_EQ(stream.anchor(), StreamAnchor::bottom);
}

TEST_F(StreamScrolling, NoFlyInWhileScrolledUpOrUnderReducedMotion) {
    seed(sections(40, 50));
    layout();
    tovik::motion().setReducedMotion(true);
    // Reduced motion is on only while the section is added: the choice is made then, and switching
    // it off afterwards brings no fly-in.
    stream.addToPresent({section(60, 700)});
    tovik::motion().setReducedMotion(false);
    EXPECT_FALSE(stream.flyInPending());
    stream.setAnchor(StreamAnchor::free);
    pos().jumpTo(-500);
    runFramesFor(16ms);
    const auto visible = stream.history()[5];
    const double top = boxTop(visible);
    const double before = pixels();
    stream.addToPresent({section(60, 701)});
    EXPECT_FALSE(stream.flyInPending());
    runFramesFor(50ms);
    // Another's message while scrolled up moves nothing on screen.
    EXPECT_EQ(boxTop(visible), top);
    // Positions count from the newest end, so 60 + 8 new pixels there must be taken off for older
    // sections to stay where they are.
    EXPECT_EQ(pixels(), before - 68);
}

TEST_F(StreamScrolling, UserScrollingTracksTheAnchorShowsStampsAndAsksForHistory) {
    auto all = sections(100, 50);
    seed(all);
    layout();
    int loads = 0;
    stream.setLoadMoreHistory([&] { ++loads; });
    pos().pointerScroll(400); // a wheel step towards older messages
    runFramesFor(200ms);
    EXPECT_EQ(stream.anchor(), StreamAnchor::free);
    EXPECT_EQ(stream.groupOpacity().value(), 1.0);
    EXPECT_EQ(loads, 0);
    // 900 pixels, one and a half screens, from the oldest end. The next wheel step asks for
    // history from there, while the first one, thousands of pixels away, did not.
    pos().jumpTo(stream.minScroll(kHeight) + 900);
    pos().pointerScroll(80);
    runFramesFor(200ms);
    EXPECT_GT(loads, 0);
    // The stamps are still showing 2100 ms after the last wheel step and are gone at 2500 ms.
    runFramesFor(1900ms);
    EXPECT_GT(stream.groupOpacity().value(), 0.0);
    runFramesFor(400ms);
    EXPECT_EQ(stream.groupOpacity().value(), 0.0);
    // Far more than the whole stream is long, so the position stops at the newest end and the
    // anchor returns to the bottom.
    pos().pointerScroll(-100'000); // back to the end
    runFramesFor(200ms);
    EXPECT_EQ(stream.anchor(), StreamAnchor::bottom);
}

TEST_F(StreamScrolling, AFlightAloneDoesNotShowTheStamps) {
    auto all = sections(100, 50);
    seed(all);
    layout();
    std::optional<bool> answer;
    auto task = keepAnswer(stream.scrollToSection(all[10], SectionPlacement::nearest), &answer);
    runFramesFor(400ms);
    EXPECT_EQ(answer, true);
    // Stamps shown by a wheel step last over two seconds, so 0 after only 400 ms means the flight
    // never raised them.
    EXPECT_EQ(stream.groupOpacity().value(), 0.0);
}

} // namespace TOVIK_UNITY_ID
} // namespace

namespace {
namespace TOVIK_UNITY_ID {

TEST_F(StreamScrolling, ScrollToMaxFliesBackToTheNewestEndAndAnchorsThere) {
    seed(sections(200, 50));
    layout();
    stream.setAnchor(StreamAnchor::free);
    pos().jumpTo(-3000);
    runFramesFor(16ms);
    stream.scrollToMax();
    // The anchor changes with the request itself, before the flight has covered the way.
    EXPECT_EQ(stream.anchor(), StreamAnchor::bottom);
    ASSERT_NE(stream.flight(), nullptr);
    runFramesFor(150ms);
    EXPECT_LT(pixels(), 0);
    runFramesFor(250ms);
    EXPECT_EQ(pixels(), 0);
    EXPECT_EQ(stream.flight(), nullptr);
    EXPECT_EQ(boxTop(stream.history()[0]), kHeight - 50);
}

TEST_F(StreamScrolling, ANewerRequestSupersedesAnEarlierOne) {
    auto all = sections(200, 50);
    seed(all);
    layout();
    std::optional<bool> first;
    std::optional<bool> second;
    auto one = keepAnswer(stream.scrollToSection(all[20], SectionPlacement::center), &first);
    runFramesFor(48ms);
    // Unlike a repeated request, this one has another target: the flight turns towards it, and the
    // first caller gets false.
    auto two = keepAnswer(stream.scrollToSection(all[100], SectionPlacement::nearest), &second);
    runFramesFor(400ms);
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);
    EXPECT_EQ(boxTop(all[100]), 8);
}

} // namespace TOVIK_UNITY_ID
} // namespace
