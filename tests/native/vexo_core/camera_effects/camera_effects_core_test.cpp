/*
 * Pins down the value types and rules under the camera effects: how a method call becomes a
 * request or a failure, how a status becomes a map, how texts, rotations and grid bands convert,
 * and what the telemetry logs keep. Times are plain numbers handed in, which makes the results
 * exact. The composite and mask logs follow one scheme: entries go into a bounded buffer that
 * drops its oldest, and a log switched off stores nothing.
 */
#include "native/vexo_core/camera_effects/camera_effects_wire.h"
#include "native/vexo_core/camera_effects/effects_telemetry.h"
#include "native/vexo_core/camera_effects/frame_path.h"

#include <gtest/gtest.h>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

// toMap comes first, so a null or a list reaches the decoder as no map at all, while an empty map
// is still a map. For setEffect the messages differ: the first is a missing argument map, the
// second a missing trackId.
CameraEffectsDecoding decode(const QString& method, const vexo::Value& arguments) {
    return CameraEffectsWire::decode(method, vexo::toMap(arguments));
}

CameraEffectsDecoding invalid(const char* message) {
    return CameraEffectsFailure::invalid(message);
}

vexo::Value setArguments(vexo::Value trackId, vexo::Value effect, vexo::Value generation) {
    return vexo::ValueMap{
        {"trackId", std::move(trackId)}, {"effect", std::move(effect)}, {"generation", generation}};
}

CameraEffectsDecoding setRequest(const char* track, CameraEffect effect, std::int64_t generation) {
    return CameraEffectsRequest{SetEffectRequest{track, effect, generation}};
}

TEST(CameraEffectsWire, DecodesCallsAndRefusesArgumentsByTheFirstFailingRule) {
    // The row with track 7 and effect sepia breaks two rules and must report the track, which
    // fixes the order of those checks. A clear without arguments names its generation instead of
    // the missing map. none is a CameraEffect value but not an accepted effect here, 1.0 and true
    // do not pass as Int, and a method name that differs in case is UnknownMethod rather than a
    // failure.
    const struct {
        const char* name;
        QString method;
        vexo::Value arguments;
        CameraEffectsDecoding expected;
    } cases[] = {
        {"available without arguments", "available", {}, CameraEffectsRequest{AvailableRequest{}}},
        {"available ignores its arguments", "available", vexo::ValueList{1},
         CameraEffectsRequest{AvailableRequest{}}},
        {"blur", "setEffect", setArguments("camera/1", "blur", 4),
         setRequest("camera/1", CameraEffect::blur, 4)},
        {"dim, an empty track name, a negative generation", "setEffect",
         setArguments("", "dim", -9), setRequest("", CameraEffect::dim, -9)},
        {"extra keys ignored", "setEffect",
         vexo::ValueMap{{"trackId", "t"}, {"effect", "dim"}, {"generation", 1}, {"x", true}},
         setRequest("t", CameraEffect::dim, 1)},
        {"no arguments", "setEffect", {}, invalid("arguments: missing")},
        {"arguments a list", "setEffect", vexo::ValueList{"camera/1", "blur", 1},
         invalid("arguments: missing")},
        {"an empty map", "setEffect", vexo::ValueMap{}, invalid("trackId: expected String")},
        {"a numeric track beats a bad effect", "setEffect", setArguments(7, "sepia", 1),
         invalid("trackId: expected String")},
        {"no effect", "setEffect", vexo::ValueMap{{"trackId", "t"}, {"generation", 1}},
         invalid("effect: expected String")},
        {"effect a number", "setEffect", setArguments("t", 1, 1),
         invalid("effect: expected String")},
        {"effect none", "setEffect", setArguments("t", "none", 1),
         invalid("effect: expected blur or dim")},
        {"effect in capitals", "setEffect", setArguments("t", "Blur", 1),
         invalid("effect: expected blur or dim")},
        {"generation a double", "setEffect", setArguments("t", "blur", 1.0),
         invalid("generation: expected Int")},
        {"generation a Bool", "setEffect", setArguments("t", "blur", true),
         invalid("generation: expected Int")},
        {"clear", "clear", vexo::ValueMap{{"generation", 12}},
         CameraEffectsRequest{ClearRequest{12}}},
        {"clear without arguments", "clear", {}, invalid("generation: expected Int")},
        {"clear with a text generation", "clear", vexo::ValueMap{{"generation", "1"}},
         invalid("generation: expected Int")},
        {"names match exactly", "SetEffect", setArguments("t", "blur", 1), UnknownMethod{}},
        {"another method", "dispose", {}, UnknownMethod{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.method, c.arguments), c.expected) << c.name;
    }
}

TEST(CameraEffectsWire, EncodesThreeKeysAndTheCodeOnlyWhenThereIsOne) {
    const vexo::ValueMap idle = CameraEffectsWire::encode({});
    // A default status is idle, none, generation 0. Its map has no code key at all, not one with a
    // null value, since maps compare key by key.
    EXPECT_EQ(idle, (vexo::ValueMap{{"phase", "idle"}, {"effect", "none"}, {"generation", 0}}));

    const CameraEffectStatus failed{CameraEffectPhase::failed, CameraEffect::dim, 8,
                                    std::string(CameraEffectStatusCode::processingFailed)};
    EXPECT_EQ(CameraEffectsWire::encode(failed), (vexo::ValueMap{{"phase", "failed"},
                                                                 {"effect", "dim"},
                                                                 {"generation", 8},
                                                                 {"code", "processing_failed"}}));
}

TEST(CameraEffectsModel, FailuresTellAnAbsentMessageFromAnEmptyOne) {
    // The message stays an optional so that no message and an empty one remain different: nullopt
    // equals nullopt but not an empty text.
    EXPECT_EQ((CameraEffectsFailure{"x", std::nullopt}), (CameraEffectsFailure{"x", std::nullopt}));
    EXPECT_NE((CameraEffectsFailure{"x", std::nullopt}), (CameraEffectsFailure{"x", ""}));
    EXPECT_NE((CameraEffectsFailure{"x", "m"}), (CameraEffectsFailure{"y", "m"}));
    EXPECT_EQ(CameraEffectsFailure::unsupported().message,
              "face detection data is missing (opencv-data)");
}

TEST(CameraEffectsModel, RawTextsAndRotationsRoundTripOnlyExactly) {
    // Parsing folds no case and wants the wire spelling: mask-only is read, the enumerator's own
    // name maskOnly is not. Degrees are not wrapped either, so 360 is refused instead of becoming
    // 0.
    EXPECT_EQ(cameraEffectFromText("dim"), CameraEffect::dim);
    EXPECT_EQ(cameraEffectFromText("Dim"), std::nullopt);
    EXPECT_EQ(cameraEffectPhaseFromText("applying"), CameraEffectPhase::applying);
    EXPECT_EQ(cameraEffectStageFromText("mask-only"), CameraEffectStage::maskOnly);
    EXPECT_EQ(cameraEffectStageFromText("maskOnly"), std::nullopt);
    EXPECT_EQ(cameraEffectStageFromText("composite"), CameraEffectStage::composite);
    EXPECT_EQ(cameraFrameRotationFromDegrees(270), CameraFrameRotation::degrees270);
    EXPECT_EQ(cameraFrameRotationFromDegrees(45), std::nullopt);
    EXPECT_EQ(cameraFrameRotationFromDegrees(360), std::nullopt);
}

TEST(CameraBackgroundGrid, BandsCutByIntegerDivisionAndTheLastIsTheLargest) {
    const struct {
        int band;
        int extent;
        int edge;
    } cases[] = {{0, 100, 0}, {1, 100, 6}, {15, 100, 93}, {16, 100, 100}, {8, 720, 360}};
    // An edge is band * extent / 16, rounded down: 1 * 100 / 16 gives 6 and 15 * 100 / 16 gives
    // 93. The last band therefore spans 93 to 100, 7 wide against 6 for the first. Edge 16 equals
    // the extent, so no pixels are left over.
    for (const auto& c : cases) {
        EXPECT_EQ(CameraBackgroundGrid::edge(c.band, c.extent), c.edge)
            << c.band << "/" << c.extent;
    }
    std::vector<float> values(256);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each cell holds its own index, so a value read back tells which cell was looked up.
        values[i] = float(i);
    }
    const auto grid = CameraBackgroundGrid::from(values);
    ASSERT_TRUE(grid);
    // Column first, then row: 2 * 16 + 3 = 35.
    EXPECT_EQ(grid->fraction(3, 2), 35.0f);
    // Column 16 lies outside and gives 0. Plain index arithmetic would give 16, the first cell of
    // the next row.
    EXPECT_EQ(grid->fraction(16, 0), 0.0f);
    // One value short of 16 * 16 makes no grid.
    EXPECT_FALSE(CameraBackgroundGrid::from(std::vector<float>(255)));
    EXPECT_NE(*grid, CameraBackgroundGrid::repeating(1));
}

TEST(CameraFramePath, UsesCompareCaseAndCarriedValueAndOutcomesGiveTheirFrame) {
    EXPECT_EQ(CameraCompositeUse{CameraMaskRejection::empty},
              CameraCompositeUse{CameraMaskRejection::empty});
    EXPECT_NE(CameraCompositeUse{CameraMaskRejection::empty},
              CameraCompositeUse{CameraMaskRejection::sourceRectMismatch});
    EXPECT_NE(maskUsed, maskless);

    // The timestamps serve as labels that tell which of the two frames frameOf gave back.
    CameraFrame rendered;
    rendered.timestampNs = 1;
    CameraFrame substitute;
    substitute.timestampNs = 2;
    EXPECT_EQ(frameOf(CompositedFrame{rendered, std::nullopt, std::nullopt}).timestampNs, 1);
    EXPECT_EQ(frameOf(SubstitutedFrame{substitute, CameraCompositeSubstitution::renderFailed})
                  .timestampNs,
              2);
    EXPECT_FALSE(
        backgroundOf(SubstitutedFrame{substitute, CameraCompositeSubstitution::renderFailed}));
}

CameraCompositeRecord recordAt(std::int64_t timestamp) {
    CameraCompositeRecord record;
    record.frameTimestampNs = timestamp;
    return record;
}

TEST(CameraEffectsTelemetry, CompositeLogKeepsTheNewestUpToItsCapacity) {
    CameraCompositeLog log(true, CameraCompositeLog::defaultCapacity);
    // One more than the capacity of 512 goes in, so the record with timestamp 1 falls out and the
    // front is 2.
    for (int i = 1; i <= 513; ++i) {
        log.record(recordAt(i));
    }
    const auto records = log.records();
    ASSERT_EQ(records.size(), 512u);
    EXPECT_EQ(records.front().frameTimestampNs, 2);
    EXPECT_EQ(records.back().frameTimestampNs, 513);

    CameraCompositeLog silent(false, 512);
    silent.record(recordAt(1));
    EXPECT_TRUE(silent.records().empty());
}

TEST(CameraEffectsTelemetry, MaskLogIgnoresMarksOfDroppedEntriesYetCountsTheirFailures) {
    CameraMaskLog log(true, CameraMaskLog::defaultCapacity);
    // Sequences count up from 0 and are not reused when entries fall out. After 300 claims in a
    // buffer of 256, numbers 44 to 299 remain, so entry n sits at index n - 44.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(log.claim(i * 10, 0.5, i), i);
    }
    // Sequence 10 is gone by now. Its marks must not land on another entry, which the loop over
    // submittedAt checks with the telltale time 1000, but its failure is still added to the input
    // failure count.
    log.markSubmitted(10, 1000);
    log.markEntered(10, 1000);
    log.close(10, MaskInputFailure{}, 1000);
    log.close(299, MaskInferenceFailure{"no observation"}, 7);
    // Retirement closes an entry with a reason but counts as neither an input nor an inference
    // failure: both totals below stay at 1.
    log.close(298, MaskRetired{}, 8);
    log.publish(297, 9);

    const auto telemetry = log.telemetry(42);
    ASSERT_EQ(telemetry.submissions.size(), 256u);
    EXPECT_EQ(telemetry.submissions.front().sequence, 44);
    for (const auto& entry : telemetry.submissions) {
        EXPECT_NE(entry.submittedAt, 1000.0) << entry.sequence;
    }
    EXPECT_EQ(telemetry.inputFailures, 1);
    EXPECT_EQ(telemetry.inferenceFailures, 1);
    EXPECT_EQ(telemetry.publications, 1);
    EXPECT_EQ(telemetry.readAt, 42);
    const auto& published = telemetry.submissions[297 - 44];
    // publish closes the entry too, so both times are 9.
    EXPECT_EQ(published.closedAt, 9.0);
    EXPECT_EQ(published.publishedAt, 9.0);
    EXPECT_EQ(telemetry.submissions.back().failure,
              CameraMaskFailure{MaskInferenceFailure{"no observation"}});
    EXPECT_EQ(telemetry.submissions[298 - 44].failure, CameraMaskFailure{MaskRetired{}});
}

TEST(CameraEffectsTelemetry, MaskLogThatDoesNotExposeRecordsNothing) {
    CameraMaskLog log(false, CameraMaskLog::defaultCapacity);
    log.noteConsidered(1);
    log.noteRefusal(CameraMaskRefusal::cadence);
    // A log that is off hands out -1, and close and publish take that number without effect.
    // Callers can pass on what claim gave them without asking whether the log is on.
    EXPECT_EQ(log.claim(1, 0.1, 1), -1);
    log.close(-1, MaskInputFailure{}, 2);
    log.publish(-1, 2);
    CameraMaskTelemetry expected;
    expected.readAt = 3;
    EXPECT_EQ(log.telemetry(3), expected);
}

TEST(CameraEffectsTelemetry, MaskLogCountsConsiderationsAndRefusals) {
    CameraMaskLog log(true, 4);
    log.noteConsidered(1.5);
    log.noteConsidered(2.5);
    log.noteRefusal(CameraMaskRefusal::inFlight);
    log.noteRefusal(CameraMaskRefusal::cadence);
    log.noteRefusal(CameraMaskRefusal::cadence);
    // The second consideration replaces the time of the first, while refusals are totalled per
    // reason.
    const auto telemetry = log.telemetry(3);
    EXPECT_EQ(telemetry.considered, 2);
    EXPECT_EQ(telemetry.lastConsideredAt, 2.5);
    EXPECT_EQ(telemetry.refusedInFlight, 1);
    EXPECT_EQ(telemetry.refusedCadence, 2);
}

TEST(CameraEffectsTelemetry, SignpostsGiveEachCompositeItsOwnMark) {
    CameraEffectSignposts marks;
    const auto first = marks.compositeBegan();
    const auto second = marks.compositeBegan();
    EXPECT_NE(first, second);
    // Two composites may be open at once, and each end names the mark it closes.
    marks.compositeEnded(second);
    marks.compositeEnded(first);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
