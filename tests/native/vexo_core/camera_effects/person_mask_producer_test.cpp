/*
 * Checks when the mask producer admits a camera frame, what it publishes and what it logs. A frame
 * passes through `consider`, then the work queue, then the segmenter, whose completion publishes
 * the mask or records a failure. The manual queue and the fake segmenter let a test stop between
 * any two of these steps, and the manual clock sets the time between frames. Results are read from
 * `mask()` and from the log's telemetry. The last test swaps in the real clock and the producer's
 * own thread.
 */
#include "native/vexo_core/camera_effects/person_mask_producer.h"
#include "tests/native/vexo_core/camera_effects/effects_test_fakes.h"

#include <gtest/gtest.h>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeSegmenter;
using test::ManualClock;
using test::ManualMaskQueue;

// The pixels are left unset, as these tests look at sizes, crops and times but not at picture
// content. The defaults describe an uncropped, unscaled and unrotated frame.
CameraFrame cameraFrame(FrameRect crop = {0, 0, 320, 180},
                        CameraFrameRotation rotation = CameraFrameRotation::degrees0,
                        std::int64_t timestampNs = 7) {
    PixelBufferRef image = PixelBuffer::make(PixelFormat::bgra, 320, 180);
    return {image, crop, 320, 180, rotation, timestampNs, 0};
}

// The producer comes last because its initialiser uses the members declared before it. The test
// keeps its own references to them, to move time, run work and read the log.
struct ProducerRig {
    std::shared_ptr<FakeSegmenter> segmenter = std::make_shared<FakeSegmenter>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<CameraMaskLog> log = std::make_shared<CameraMaskLog>(true, 256);
    std::shared_ptr<ManualMaskQueue> queue = std::make_shared<ManualMaskQueue>();
    PixelBufferPools pools{PersonMaskProducer::inputBufferCount};
    std::shared_ptr<PersonMaskProducer> producer =
        PersonMaskProducer::make(segmenter, pools, clock, log, queue);

    // Runs the queued segmentations and answers each with a full mask.
    void answerAll() {
        queue->runAll();
        for (auto& submission : segmenter->take()) {
            submission.completion(test::maskBuffer(16, 9, 255));
        }
    }
    CameraMaskTelemetry telemetry() const { return log->telemetry(clock->now()); }
};

TEST(PersonMaskProducer, AFrameWhileASegmentationRunsIsRefusedAsInFlight) {
    ProducerRig rig;
    rig.producer->consider(cameraFrame());
    // Running the queue hands the input to the fake, which keeps it unanswered, so the
    // segmentation counts as running when the second frame arrives.
    rig.queue->runAll();
    rig.clock->advance(0.010);
    rig.producer->consider(cameraFrame());
    const auto telemetry = rig.telemetry();
    EXPECT_EQ(telemetry.considered, 2);
    EXPECT_EQ(telemetry.refusedInFlight, 1);
    // The refused frame is counted but gets no submission entry, so one entry stands against two
    // considered frames.
    ASSERT_EQ(telemetry.submissions.size(), 1u);
    EXPECT_TRUE(telemetry.submissions[0].enteredAt);
    EXPECT_FALSE(rig.producer->mask());
}

TEST(PersonMaskProducer, AdmissionsFollowTheTimeOneSegmentationTakes) {
    // The expected gap is the longer of the segmentation time and the target interval: 100 ms of
    // work sets the pace itself, while 40 ms of work leaves the target interval to decide.
    const struct {
        double segmentation;
        double shortestGap;
    } cases[] = {{0.100, 0.100}, {0.040, PersonMaskProducer::targetSubmissionInterval}};
    for (const auto& c : cases) {
        ProducerRig rig;
        // Unanswered submissions, each with the time its answer is due.
        std::vector<std::pair<double, FakeSegmenter::Submission>> running;
        const double start = rig.clock->now();
        // Frames every 10 ms for two seconds; each segmentation answers `segmentation` later.
        for (int tick = 0; tick < 200; ++tick) {
            rig.clock->set(start + tick * 0.010);
            // Due answers come before this tick's frame. With 100 ms of work, the submission of
            // tick 0 is answered at tick 10 and the frame of tick 10 can follow at once; in the
            // opposite order that frame would be refused as in flight and the gap would grow to
            // 110 ms.
            for (auto it = running.begin(); it != running.end();) {
                // The small margin absorbs rounding in `start + tick * 0.010`; without it an
                // answer due on this very tick could slip to the next one.
                if (rig.clock->now() + 1e-9 >= it->first) {
                    it->second.completion(test::maskBuffer(16, 9, 255));
                    // `erase` returns the following element, so the iterator advances in the other
                    // branch only.
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            rig.producer->consider(
                cameraFrame({0, 0, 320, 180}, CameraFrameRotation::degrees0, tick));
            rig.queue->runAll();
            for (auto& submission : rig.segmenter->take()) {
                running.emplace_back(rig.clock->now() + c.segmentation, std::move(submission));
            }
        }
        const auto submissions = rig.telemetry().submissions;
        // With too few submissions the loop below would compare little or nothing and still pass.
        ASSERT_GT(submissions.size(), 10u) << c.segmentation;
        // From the second publication on, the gap never falls below the expected interval.
        for (std::size_t i = 3; i < submissions.size(); ++i) {
            // Dereferencing is valid because these frames have usable crops and so each entry has
            // a submission time.
            const double gap = *submissions[i].submittedAt - *submissions[i - 1].submittedAt;
            EXPECT_GE(gap + 1e-6, c.shortestGap) << c.segmentation << " submission " << i;
            // Frames come every 10 ms, so an admission can be late by at most one tick; the extra
            // 0.1 ms is for rounding.
            EXPECT_LT(gap, c.shortestGap + 0.0101) << c.segmentation << " submission " << i;
        }
    }
}

TEST(PersonMaskProducer, AnEmptyCropFailsItsInputAndTheNextFrameIsAdmittedAtOnce) {
    ProducerRig rig;
    // A crop of width 0 gives no segmenter input. The failure is logged without a submission time
    // and holds neither the running slot nor the interval, so the next frame is admitted at the
    // same clock time and is the only one to post work.
    rig.producer->consider(cameraFrame({10, 10, 0, 50}));
    rig.producer->consider(cameraFrame());
    const auto telemetry = rig.telemetry();
    EXPECT_EQ(telemetry.inputFailures, 1);
    ASSERT_EQ(telemetry.submissions.size(), 2u);
    EXPECT_EQ(telemetry.submissions[0].failure, CameraMaskFailure{MaskInputFailure{}});
    EXPECT_FALSE(telemetry.submissions[0].submittedAt);
    EXPECT_TRUE(telemetry.submissions[1].submittedAt);
    EXPECT_EQ(rig.queue->pending(), 1u);
}

TEST(PersonMaskProducer, AResetDuringASegmentationRetiresItsLateResult) {
    ProducerRig rig;
    rig.producer->consider(cameraFrame());
    rig.queue->runAll();
    // Taking the submission keeps its completion callable after the reset, as with a segmenter
    // that cannot be stopped midway.
    auto late = rig.segmenter->take();
    ASSERT_EQ(late.size(), 1u);
    rig.producer->reset();
    // The answer itself is a good mask; it is dropped because it belongs to the time before the
    // reset, and is logged as retired instead of published.
    late[0].completion(test::maskBuffer(16, 9, 255));
    EXPECT_FALSE(rig.producer->mask());
    auto telemetry = rig.telemetry();
    EXPECT_EQ(telemetry.submissions[0].failure, CameraMaskFailure{MaskRetired{}});
    EXPECT_EQ(telemetry.publications, 0);

    // No cadence after a reset: the next frame, at the same instant, is admitted.
    rig.producer->consider(cameraFrame());
    EXPECT_EQ(rig.telemetry().submissions.size(), 2u);
}

TEST(PersonMaskProducer, PublishesTheMaskWithTheSegmentedFramesCropRotationAndTime) {
    ProducerRig rig;
    const FrameRect crop{40, 0, 240, 180};
    rig.producer->consider(cameraFrame(crop, CameraFrameRotation::degrees90, 4242));
    rig.queue->runAll();
    auto submissions = rig.segmenter->take();
    ASSERT_EQ(submissions.size(), 1u);
    EXPECT_EQ(submissions[0].rotation, CameraFrameRotation::degrees90);
    // The input is 256x144 although the crop is 240x180 and the frame is rotated: the rotation is
    // passed beside the input, not applied to its size.
    EXPECT_EQ(submissions[0].input->width(), 256);
    EXPECT_EQ(submissions[0].input->height(), 144);
    // A 9x16 answer shows that the published width and height come from the mask buffer, not from
    // the 256x144 input.
    submissions[0].completion(test::maskBuffer(9, 16, 200));
    const auto mask = rig.producer->mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->sourceRect, crop);
    EXPECT_EQ(mask->rotation, CameraFrameRotation::degrees90);
    EXPECT_EQ(mask->sourceTimestampNs, 4242);
    EXPECT_EQ(mask->width, 9);
    EXPECT_EQ(mask->height, 16);

    // A failing segmentation keeps the older mask.
    rig.clock->advance(1);
    // A second has passed, so the interval no longer holds this frame back. Were it refused,
    // `take()` would return an empty vector and the index below would be invalid.
    rig.producer->consider(cameraFrame());
    rig.queue->runAll();
    // A completion takes either a mask buffer or an error text; the text counts as an inference
    // failure.
    rig.segmenter->take()[0].completion(std::string("no observation"));
    EXPECT_EQ(rig.producer->mask()->sourceTimestampNs, 4242);
    EXPECT_EQ(rig.telemetry().inferenceFailures, 1);
}

TEST(PersonMaskProducer, ItsOwnThreadRunsSegmentationsAndOutlivesNoProducer) {
    auto segmenter = std::make_shared<FakeSegmenter>();
    segmenter->answerAtOnce = true;
    PixelBufferPools pools(PersonMaskProducer::inputBufferCount);
    // No queue is passed, so the producer runs the work on a thread of its own.
    auto producer = PersonMaskProducer::make(segmenter, pools, std::make_shared<UptimeClock>(),
                                             std::make_shared<CameraMaskLog>(false, 1));
    producer->consider(cameraFrame());
    // The mask appears on another thread at an unknown time, so the test polls, for at least two
    // seconds before giving up.
    for (int i = 0; i < 2000 && !producer->mask(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(producer->mask());
    // The test's reference is dropped right after this call, so work may still be queued or
    // running then. Shutdown has to end without a hang or a crash.
    producer->consider(cameraFrame());
    producer.reset();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
