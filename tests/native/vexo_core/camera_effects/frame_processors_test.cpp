/*
 * Drives single frames through the camera effect processors and checks the output pixels along
 * with the reported use of the mask. The mask tests share a rig that joins a real
 * PersonMaskProducer to a fake segmenter, an inline queue and a standing clock, so a frame can get
 * its own mask within one `process` call. Call order matters in them: the mask made for one frame
 * is judged again for the next, until `retire` drops it. The remaining tests cover the passthrough
 * processor and the factories that make processors.
 */
#include "native/vexo_core/camera_effects/deferred_processors.h"
#include "native/vexo_core/camera_effects/frame_processors.h"
#include "tests/native/vexo_core/camera_effects/effects_test_fakes.h"

#include <gtest/gtest.h>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeSegmenter;
using test::InlineMaskQueue;
using test::ManualClock;

// A uniform 200 lets one pixel tell the outcome: 200 where the picture is left alone, 100 where
// the dim effect has reached it.
PixelBufferRef greyImage() {
    PixelBufferRef image = PixelBuffer::make(PixelFormat::bgra, 64, 36);
    image->planeMat(0).setTo(cv::Scalar(200, 200, 200, 255));
    return image;
}

// The default adapted size, 32x18, is half of the 64x36 image, so a composited output can be told
// from its source by its width.
CameraFrame frameWithCrop(const PixelBufferRef& image, FrameRect crop, int adaptedWidth = 32) {
    return {image, crop, adaptedWidth, 18, CameraFrameRotation::degrees0, 1000, 0};
}

// A producer whose segmentations finish inside `consider`, so a mask is there for the frame
// that was admitted; the clock stands still, so later frames reuse it.
struct ProcessorRig {
    // `answerAtOnce` is set before the producer can see the fake. Members are initialised in
    // declaration order, and the producer's initialiser below reads the segmenter, the clock and
    // the pools, so it has to stay after them.
    std::shared_ptr<FakeSegmenter> segmenter = [] {
        auto fake = std::make_shared<FakeSegmenter>();
        fake->answerAtOnce = true;
        return fake;
    }();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    PixelBufferPools inputs{PersonMaskProducer::inputBufferCount};
    std::shared_ptr<PersonMaskProducer> producer = PersonMaskProducer::make(
        segmenter, inputs, clock, std::make_shared<CameraMaskLog>(false, 1),
        std::make_shared<InlineMaskQueue>());

    // Each call builds a new compositor with pools of its own, and the processor that receives it
    // becomes its owner.
    std::unique_ptr<CameraEffectCompositor> compositor(CameraEffect effect) const {
        return std::make_unique<CameraEffectCompositor>(
            effect, std::make_shared<PixelBufferPools>(8), false);
    }
};

// `at` takes the row first, so (9, 16) is the middle of a 32x18 output; channel 0 of a BGRA pixel
// is blue. An output of another adapted size would need another position.
std::uint8_t blueAt(const CameraFrameOutcome& outcome) {
    return outcome.frame().pixelBuffer->planeMat(0).at<cv::Vec4b>(9, 16)[0];
}

TEST(CameraFrameProcessors, TheEffectProcessorTellsWhatBecameOfTheMask) {
    ProcessorRig rig;
    auto processor = std::make_shared<XCameraFrameProcessor>(
        rig.compositor(CameraEffect::dim), rig.producer, std::make_unique<CameraEffectSignposts>());
    const PixelBufferRef image = greyImage();
    const FrameRect crop{0, 0, 64, 36};

    // The first frame is segmented at once: its own mask, all person, leaves it sharp.
    const auto used = processor->process(frameWithCrop(image, crop));
    EXPECT_EQ(used.use, maskUsed);
    EXPECT_EQ(used.processor, processor);
    ASSERT_TRUE(used.mask);
    EXPECT_EQ(blueAt(used), 200);

    // The clock has not moved, so the first frame's mask is judged again. It was made for 36 rows
    // and this crop has 35, so it is rejected and the person is dimmed with the rest: 200 becomes
    // 100.
    const auto mismatch = processor->process(frameWithCrop(image, {0, 0, 64, 35}));
    EXPECT_EQ(mismatch.use, CameraCompositeUse{CameraMaskRejection::sourceRectMismatch});
    EXPECT_EQ(blueAt(mismatch), 100);
    EXPECT_EQ(processor->lastMaskRejection(), CameraMaskRejection::sourceRectMismatch);

    // A crop 65 wide reaches past the 64 wide image. Nothing is composited for such a frame: the
    // previous output buffer is handed out again, and the last mask rejection stays as it was
    // because no mask was judged.
    const auto substituted = processor->process(frameWithCrop(image, {0, 0, 65, 36}));
    EXPECT_EQ(substituted.use, CameraCompositeUse{CameraCompositeSubstitution::malformedFrame});
    EXPECT_EQ(substituted.frame().pixelBuffer, mismatch.frame().pixelBuffer);
    EXPECT_EQ(processor->lastMaskRejection(), CameraMaskRejection::sourceRectMismatch);

    // After retire no mask survives: the whole crop is dimmed.
    processor->retire();
    // With instant answers still on, a segmentation started by the next frame could give it a mask
    // before compositing. Now a submission just waits in the fake.
    rig.segmenter->answerAtOnce = false;
    const auto maskless = processor->process(frameWithCrop(image, crop));
    // The local variable `maskless` hides the constant of the same name, hence the `effects::`
    // qualifier.
    EXPECT_EQ(maskless.use, CameraCompositeUse{effects::maskless});
    EXPECT_FALSE(maskless.mask);
    EXPECT_EQ(blueAt(maskless), 100);
    // Compositing without a mask clears the rejection, unlike the substituted frame above, which
    // left it in place.
    EXPECT_EQ(processor->lastMaskRejection(), std::nullopt);
}

TEST(CameraFrameProcessors, AnEmptyMaskIsRefusedAndTheWholeCropTakesTheEffect) {
    ProcessorRig rig;
    // The fake reads `mask` at submit time, so it has to be replaced before the first `process`.
    rig.segmenter->mask = test::maskBuffer(16, 9, 0);
    auto processor = std::make_shared<XCameraFrameProcessor>(
        rig.compositor(CameraEffect::dim), rig.producer, std::make_unique<CameraEffectSignposts>());
    const auto outcome = processor->process(frameWithCrop(greyImage(), {0, 0, 64, 36}));
    EXPECT_EQ(outcome.use, CameraCompositeUse{CameraMaskRejection::empty});
    EXPECT_EQ(blueAt(outcome), 100);
}

TEST(CameraFrameProcessors, TheMaskOnlyStageDeliversTheFrameUnalteredAndJudgesTheMask) {
    // `secondCrop` is the crop of the second frame and `second` the verdict expected for it. The
    // first frame has the full crop in each case, so {1, 0, 63, 36} no longer matches the mask's
    // source, and a height of 0 makes the frame itself malformed.
    const struct {
        const char* name;
        PixelBufferRef mask;
        FrameRect secondCrop;
        CameraCompositeUse second;
    } cases[] = {
        {"usable", test::maskBuffer(16, 9, 255), {0, 0, 64, 36}, maskUsed},
        {"another crop",
         test::maskBuffer(16, 9, 255),
         {1, 0, 63, 36},
         CameraMaskRejection::sourceRectMismatch},
        {"all zero", test::maskBuffer(16, 9, 0), {0, 0, 64, 36}, CameraMaskRejection::empty},
        {"malformed frame",
         test::maskBuffer(16, 9, 255),
         {0, 0, 64, 0},
         CameraCompositeSubstitution::malformedFrame},
    };
    for (const auto& c : cases) {
        ProcessorRig rig;
        rig.segmenter->mask = c.mask;
        auto processor = std::make_shared<StagedFrameProcessor>(rig.compositor(CameraEffect::none),
                                                                rig.producer);
        const PixelBufferRef image = greyImage();
        // This call is made for its side effect: it leaves a mask for the full crop in the
        // producer, which the second frame is then judged against.
        processor->process(frameWithCrop(image, {0, 0, 64, 36}));
        const auto outcome = processor->process(frameWithCrop(image, c.secondCrop));
        EXPECT_EQ(outcome.use, c.second) << c.name;
        // With the effect `none` the pixel stays 200 whatever the verdict on the mask.
        EXPECT_EQ(blueAt(outcome), 200) << c.name;
    }

    ProcessorRig rig;
    // Without a producer there is no mask to judge, yet the stage still scales: the 64 wide source
    // comes out at the adapted width of 32.
    auto passthroughStage =
        std::make_shared<StagedFrameProcessor>(rig.compositor(CameraEffect::none), nullptr);
    const auto outcome = passthroughStage->process(frameWithCrop(greyImage(), {0, 0, 64, 36}));
    EXPECT_EQ(outcome.use, CameraCompositeUse{maskless});
    EXPECT_EQ(outcome.frame().pixelBuffer->width(), 32);
}

TEST(CameraFrameProcessors, ThePassthroughProcessorReturnsTheFrameItself) {
    auto processor = PassthroughEffectProcessors().makeProcessor(CameraEffect::blur);
    // The crop is deliberately unlike the image and the adapted size, so any cropping or scaling
    // would show. The buffer has to be the same object, not an equal copy.
    const CameraFrame frame = frameWithCrop(greyImage(), {3, 4, 5, 6});
    const auto outcome = processor->process(frame);
    EXPECT_EQ(outcome.frame().pixelBuffer, frame.pixelBuffer);
    EXPECT_EQ(outcome.frame().crop, frame.crop);
    EXPECT_EQ(outcome.use, CameraCompositeUse{maskless});
    EXPECT_FALSE(backgroundOf(outcome.outcome));
    EXPECT_EQ(outcome.processor, processor);
}

TEST(CameraFrameProcessors, TheFactoryMakesTheCompositeKindWithObjectsOfItsOwn) {
    auto segmenter = std::make_shared<FakeSegmenter>();
    XCameraFrameProcessors factory(
        [segmenter] { return segmenter; }, std::make_shared<CameraCompositeLog>(false, 1),
        std::make_shared<CameraMaskLog>(false, 1), std::make_shared<ManualClock>());
    EXPECT_EQ(factory.stage(), CameraEffectStage::composite);
    const auto first = factory.makeProcessor(CameraEffect::blur);
    const auto second = factory.makeProcessor(CameraEffect::dim);
    // The factory returns the base type, so the cast is what proves the concrete kind.
    EXPECT_TRUE(std::dynamic_pointer_cast<XCameraFrameProcessor>(first));
    EXPECT_NE(first, second);
}

// The deferred factory asks its maker only when a processor is wanted, keeps what the maker gave,
// and asks again after a maker that gave nothing (a module that could not be opened).
TEST(CameraFrameProcessors, TheDeferredFactoryMakesTheRealOneOnTheFirstProcessor) {
    struct Case {
        const char* name;
        std::vector<bool> makerGives;    // per call of the maker: a factory or nothing
        std::vector<bool> processorMade; // per makeProcessor call
        int makerCalls;
    };
    // In the second case the first call gets nothing and throws, the second asks again and
    // succeeds, and the third reuses that factory: three processors wanted, two maker calls.
    const Case cases[] = {
        {"made once, kept", {true}, {true, true, true}, 1},
        {"nothing, then made", {false, true}, {false, true, true}, 2},
        {"nothing each time", {false, false, false}, {false, false, false}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        DeferredEffectProcessors deferred([&]() -> std::shared_ptr<CameraEffectProcessorFactory> {
            // `at` turns a surplus maker call into std::out_of_range. That is not a
            // std::runtime_error, so the EXPECT_THROW below would not accept it either.
            const bool gives = c.makerGives.at(std::size_t(calls++));
            return gives ? std::make_shared<PassthroughEffectProcessors>() : nullptr;
        });
        EXPECT_EQ(calls, 0) << "made before any processor was wanted";
        for (const bool made : c.processorMade) {
            if (made) {
                EXPECT_TRUE(deferred.makeProcessor(CameraEffect::blur));
            } else {
                EXPECT_THROW(deferred.makeProcessor(CameraEffect::blur), std::runtime_error);
            }
        }
        EXPECT_EQ(calls, c.makerCalls);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
