/*
 * Drives the effect compositor with synthetic frames and masks and checks the pixels that come
 * out. A composite call answers with either a composited frame, which may carry a mask rejection
 * and a background grid, or a substituted frame with its reason. Effects, mask placement and
 * colour conversion are tested on the first path, malformed input and exhausted pools on the
 * second. The compositor remembers output between calls, so the order of calls within a test
 * matters. The buffer pool is also tested alone.
 */
#include "native/vexo_core/camera_effects/effect_compositor.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

PixelBufferRef bgraBuffer(int width, int height, cv::Scalar colour) {
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::bgra, width, height);
    buffer->planeMat(0).setTo(colour);
    return buffer;
}

// The rotation and both timestamps get distinctive values, so a compositor that failed to carry
// them to its output would show up.
CameraFrame frameOver(PixelBufferRef buffer, FrameRect crop, int adaptedWidth, int adaptedHeight) {
    CameraFrame frame;
    frame.pixelBuffer = std::move(buffer);
    frame.crop = crop;
    frame.adaptedWidth = adaptedWidth;
    frame.adaptedHeight = adaptedHeight;
    frame.rotation = CameraFrameRotation::degrees90;
    frame.timestampNs = 123456789;
    frame.timestamp90kHz = 11111;
    return frame;
}

// Crop and adapted size both equal the buffer size, so output pixels sit at input positions. The
// size is read before the buffer is moved from, and the buffer must not be null.
CameraFrame wholeFrame(PixelBufferRef buffer) {
    const int width = buffer->width();
    const int height = buffer->height();
    return frameOver(std::move(buffer), {0, 0, double(width), double(height)}, width, height);
}

CameraMask maskOver(const cv::Mat& bytes, FrameRect sourceRect,
                    CameraFrameRotation rotation = CameraFrameRotation::degrees0) {
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::gray8, bytes.cols, bytes.rows);
    // copyTo writes into the buffer's own memory only while size and type match the plane; a
    // mismatch would make OpenCV allocate a new matrix and leave the buffer untouched.
    bytes.copyTo(buffer->planeMat(0));
    return {buffer, bytes.cols, bytes.rows, sourceRect, rotation, 5};
}

cv::Vec4b pixelAt(const CameraFrame& frame, int x, int y) {
    return frame.pixelBuffer->planeMat(0).at<cv::Vec4b>(y, x);
}

// Pools that make pools which never give a buffer.
class DryPools final : public CameraEffectBufferPools {
public:
    // Read only when a pool is asked for: while it is set makePool returns null, and pools handed
    // out earlier are not affected.
    bool dry = false;
    std::shared_ptr<CameraEffectBufferPool> makePool(int width, int height) override {
        return dry ? nullptr : PixelBufferPools(8).makePool(width, height);
    }
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void; on a substitute the
// test is marked failed and gets an empty static result. The reference points into outcome, so a
// temporary outcome may only be used within the same full expression.
const CompositedFrame& composited(const CompositeOutcome& outcome) {
    const auto* result = std::get_if<CompositedFrame>(&outcome);
    EXPECT_TRUE(result) << "substituted";
    static const CompositedFrame none{};
    return result ? *result : none;
}

TEST(EffectCompositor, DimHalvesEveryColourOfTheCropScaledToTheAdaptedSizeKeepingAlpha) {
    // Outside the crop the frame holds another colour, which must not bleed in.
    PixelBufferRef buffer = bgraBuffer(1280, 720, cv::Scalar(10, 20, 30, 255));
    buffer->planeMat(0)(cv::Rect(160, 0, 960, 720)).setTo(cv::Scalar(200, 101, 50, 255));
    CameraEffectCompositor compositor(CameraEffect::dim, std::make_shared<PixelBufferPools>(8),
                                      false);
    const auto outcome = compositor.composite(frameOver(buffer, {160, 0, 960, 720}, 640, 480), {});
    const CompositedFrame& result = composited(outcome);
    ASSERT_TRUE(result.frame.pixelBuffer);
    EXPECT_EQ(result.frame.pixelBuffer->width(), 640);
    EXPECT_EQ(result.frame.pixelBuffer->height(), 480);
    EXPECT_EQ(result.frame.crop, (FrameRect{0, 0, 640, 480}));
    EXPECT_EQ(result.frame.adaptedWidth, 640);
    EXPECT_EQ(result.frame.rotation, CameraFrameRotation::degrees90);
    EXPECT_EQ(result.frame.timestampNs, 123456789);
    EXPECT_EQ(result.frame.timestamp90kHz, 11111);
    EXPECT_FALSE(result.maskRejection);
    EXPECT_FALSE(result.background);
    cv::Mat difference;
    // 101 halves to 50.5, so the tolerance of 1 lets either rounding pass. Alpha is expected to
    // stay at 255 and is part of the same comparison.
    cv::absdiff(result.frame.pixelBuffer->planeMat(0), cv::Scalar(100, 50, 25, 255), difference);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 1.0);
}

TEST(EffectCompositor, MalformedFirstFrameGetsBlackOfItsSizeReusedUntilAFrameIsAccepted) {
    CameraEffectCompositor compositor(CameraEffect::blur, std::make_shared<PixelBufferPools>(8),
                                      false);
    PixelBufferRef source = bgraBuffer(1280, 720, cv::Scalar(9, 9, 9, 255));
    // The adapted width of 0 makes the frame malformed, and with no earlier output to fall back on
    // the substitute is black. The side of 0 becomes 1, so that buffer is 1x720.
    const auto first = compositor.composite(frameOver(source, {0, 0, 1280, 720}, 0, 720), {});
    const auto* substitute = std::get_if<SubstitutedFrame>(&first);
    ASSERT_TRUE(substitute);
    EXPECT_EQ(substitute->reason, CameraCompositeSubstitution::malformedFrame);
    const PixelBufferRef black = substitute->frame.pixelBuffer;
    EXPECT_EQ(black->width(), 1);
    EXPECT_EQ(black->height(), 720);
    EXPECT_EQ(pixelAt(substitute->frame, 0, 719), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(substitute->frame.adaptedWidth, 1);
    EXPECT_EQ(substitute->frame.timestampNs, 123456789);

    // Each entry breaks a rule of its own, for example a crop from 1 to 1281 on a buffer 1280
    // wide. Their adapted sizes differ from the first frame's, yet the very same black buffer must
    // come back: a refused frame does not replace it.
    const struct {
        const char* name;
        CameraFrame frame;
    } malformed[] = {
        {"crop past the right edge", frameOver(source, {1, 0, 1280, 720}, 64, 36)},
        {"empty crop", frameOver(source, {0, 0, 0, 720}, 64, 36)},
        {"negative adapted height", frameOver(source, {0, 0, 1280, 720}, 64, -1)},
        {"a mask image for a frame", wholeFrame(PixelBuffer::make(PixelFormat::gray8, 8, 8))},
        {"no image", frameOver(nullptr, {0, 0, 1, 1}, 1, 1)},
    };
    for (const auto& c : malformed) {
        const auto again = compositor.composite(c.frame, {});
        const auto* repeated = std::get_if<SubstitutedFrame>(&again);
        ASSERT_TRUE(repeated) << c.name;
        EXPECT_EQ(repeated->reason, CameraCompositeSubstitution::malformedFrame) << c.name;
        EXPECT_EQ(repeated->frame.pixelBuffer, black) << c.name;
    }
}

TEST(EffectCompositor, RefusedMasksLeaveTheEffectOverTheWholeCrop) {
    PixelBufferRef source = bgraBuffer(64, 48, cv::Scalar(200, 100, 50, 255));
    const FrameRect crop{0, 0, 64, 48};
    // All person, so if the mismatched mask were used the centre pixel would keep its colour
    // instead of being dimmed.
    const cv::Mat person(24, 32, CV_8UC1, cv::Scalar(255));
    const struct {
        const char* name;
        CameraMask mask;
        CameraMaskRejection rejection;
    } cases[] = {
        {"made from another crop", maskOver(person, {0, 0, 64, 47}),
         CameraMaskRejection::sourceRectMismatch},
        {"all zero", maskOver(cv::Mat(24, 32, CV_8UC1, cv::Scalar(0)), crop),
         CameraMaskRejection::empty},
        {"no width", CameraMask{nullptr, 0, 24, crop, CameraFrameRotation::degrees0, 0},
         CameraMaskRejection::zeroDimensioned},
    };
    for (const auto& c : cases) {
        CameraEffectCompositor compositor(CameraEffect::dim, std::make_shared<PixelBufferPools>(8),
                                          false);
        const auto outcome = compositor.composite(wholeFrame(source), c.mask);
        const CompositedFrame& result = composited(outcome);
        EXPECT_EQ(result.maskRejection, c.rejection) << c.name;
        EXPECT_EQ(pixelAt(result.frame, 32, 24), cv::Vec4b(100, 50, 25, 255)) << c.name;
    }
}

// A checked background and an L-shaped checked figure against the frame's lower left: any turn
// or mirror of the mask lands it elsewhere.
cv::Mat figureMask(cv::Size size) {
    // The rectangles reach x 119 and y 119, so size must be at least 120x120 or OpenCV throws on
    // the sub-matrix.
    cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(20, 60, 40, 60)).setTo(255);
    mask(cv::Rect(20, 100, 100, 20)).setTo(255);
    return mask;
}

PixelBufferRef checkedFigureFrame(const cv::Mat& figure) {
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::bgra, figure.cols, figure.rows);
    cv::Mat image = buffer->planeMat(0);
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            // Squares of 2x2 pixels: at (40, 80) 20 + 40 is even and gives the light colour, at
            // (100, 110) 50 + 55 is odd and gives the other. Checks this fine average out under a
            // blur, so a blurred pixel is easy to tell from a copied one.
            const bool light = ((x / 2) + (y / 2)) % 2 == 0;
            image.at<cv::Vec4b>(y, x) =
                figure.at<std::uint8_t>(y, x)
                    ? (light ? cv::Vec4b(0, 255, 0, 255) : cv::Vec4b(255, 0, 255, 255))
                    : (light ? cv::Vec4b(255, 255, 255, 255) : cv::Vec4b(0, 0, 0, 255));
        }
    }
    return buffer;
}

TEST(EffectCompositor, AlignedMaskLandsOnTheFigureInEveryRotation) {
    const cv::Mat figure = figureMask(cv::Size(160, 128));
    PixelBufferRef source = checkedFigureFrame(figure);
    const cv::Mat sourceImage = source->planeMat(0);
    const struct {
        CameraFrameRotation rotation;
        // cv::rotate has no code for leaving a picture alone, so -1 stands for that. The check
        // below is >= 0 because ROTATE_90_CLOCKWISE is itself 0.
        int toUpright;
    } cases[] = {
        {CameraFrameRotation::degrees0, -1},
        {CameraFrameRotation::degrees90, cv::ROTATE_90_CLOCKWISE},
        {CameraFrameRotation::degrees180, cv::ROTATE_180},
        {CameraFrameRotation::degrees270, cv::ROTATE_90_COUNTERCLOCKWISE},
    };
    for (const auto& c : cases) {
        // The segmenter sees the picture upright and at its own, smaller size.
        cv::Mat upright;
        if (c.toUpright >= 0) {
            cv::rotate(figure, upright, c.toUpright);
        } else {
            upright = figure.clone();
        }
        cv::Mat small;
        cv::resize(upright, small, upright.size() / 2, 0, 0, cv::INTER_NEAREST);
        CameraFrame frame = wholeFrame(source);
        frame.rotation = c.rotation;
        CameraEffectCompositor compositor(CameraEffect::blur, std::make_shared<PixelBufferPools>(8),
                                          false);
        // The mask is upright while the frame is not, so the compositor has to turn it back by the
        // rotation passed with it.
        const auto outcome = compositor.composite(frame, maskOver(small, frame.crop, c.rotation));
        const CompositedFrame& result = composited(outcome);
        ASSERT_FALSE(result.maskRejection);
        const cv::Mat output = result.frame.pixelBuffer->planeMat(0);
        const auto degrees = int(c.rotation);
        for (const cv::Point inside : {cv::Point(40, 80), cv::Point(100, 110)}) {
            EXPECT_EQ(output.at<cv::Vec4b>(inside), sourceImage.at<cv::Vec4b>(inside))
                << degrees << " at " << inside;
        }
        // These source pixels have a blue of 0 or 255. Blurring pulls them toward the middle,
        // about 127, so a value between 60 and 195 shows the background was blurred without
        // depending on the blur's exact weights.
        for (const cv::Point outside :
             {cv::Point(120, 30), cv::Point(40, 20), cv::Point(130, 80)}) {
            const cv::Vec4b blurred = output.at<cv::Vec4b>(outside);
            EXPECT_GT(blurred[0], 60) << degrees << " at " << outside;
            EXPECT_LT(blurred[0], 195) << degrees << " at " << outside;
        }
    }
}

TEST(EffectCompositor, EightHeldBuffersLeaveThePoolDryAndTheLastGoodOutputStandsIn) {
    CameraEffectCompositor compositor(CameraEffect::dim, std::make_shared<PixelBufferPools>(8),
                                      false);
    PixelBufferRef source = bgraBuffer(32, 24, cv::Scalar(2, 4, 6, 255));
    std::vector<PixelBufferRef> held;
    for (int i = 0; i < 8; ++i) {
        const auto outcome = compositor.composite(wholeFrame(source), {});
        held.push_back(composited(outcome).frame.pixelBuffer);
    }
    // The ninth frame finds all eight buffers taken, so the compositor repeats its eighth output
    // rather than giving black.
    const auto dry = compositor.composite(wholeFrame(source), {});
    const auto* substitute = std::get_if<SubstitutedFrame>(&dry);
    ASSERT_TRUE(substitute);
    EXPECT_EQ(substitute->reason, CameraCompositeSubstitution::poolUnavailable);
    EXPECT_EQ(substitute->frame.pixelBuffer, held.back());

    // The oldest is released because the newest is also held by dry, so letting that one go would
    // return nothing to the pool.
    held.erase(held.begin());
    EXPECT_TRUE(
        std::holds_alternative<CompositedFrame>(compositor.composite(wholeFrame(source), {})));
}

TEST(EffectCompositor, AnAdaptedSizeChangeForgetsTheLastGoodOutput) {
    auto pools = std::make_shared<DryPools>();
    CameraEffectCompositor compositor(CameraEffect::blur, pools, false);
    PixelBufferRef source = bgraBuffer(64, 48, cv::Scalar(50, 60, 70, 255));
    ASSERT_TRUE(std::holds_alternative<CompositedFrame>(
        compositor.composite(frameOver(source, {0, 0, 64, 48}, 32, 24), {})));
    // Set only after the first composite, so that a 32x24 output exists to be forgotten. The new
    // size needs a new pool, makePool returns null, and black of 16x12 is expected rather than the
    // old picture in the wrong size.
    pools->dry = true;
    const auto outcome = compositor.composite(frameOver(source, {0, 0, 64, 48}, 16, 12), {});
    const auto* substitute = std::get_if<SubstitutedFrame>(&outcome);
    ASSERT_TRUE(substitute);
    EXPECT_EQ(substitute->reason, CameraCompositeSubstitution::poolUnavailable);
    EXPECT_EQ(substitute->frame.pixelBuffer->width(), 16);
    EXPECT_EQ(pixelAt(substitute->frame, 15, 11), cv::Vec4b(0, 0, 0, 255));
}

TEST(EffectCompositor, MeasuringGivesTheBackgroundShareOfEachCell) {
    // The effect is none, so the last argument alone switches measuring on. Without a mask the
    // whole frame counts as background, share 1; with a mask that is all person the share is 0.
    CameraEffectCompositor compositor(CameraEffect::none, std::make_shared<PixelBufferPools>(8),
                                      true);
    PixelBufferRef source = bgraBuffer(64, 48, cv::Scalar(1, 2, 3, 255));
    const CameraFrame frame = wholeFrame(source);
    EXPECT_EQ(composited(compositor.composite(frame, {})).background,
              CameraBackgroundGrid::repeating(1));
    EXPECT_EQ(
        composited(compositor.composite(
                       frame, maskOver(cv::Mat(12, 16, CV_8UC1, cv::Scalar(255)), frame.crop)))
            .background,
        CameraBackgroundGrid::repeating(0));
    // The person fills the left half: the left eight columns of cells hold no background.
    cv::Mat half(12, 16, CV_8UC1, cv::Scalar(0));
    half(cv::Rect(0, 0, 8, 12)).setTo(255);
    const auto grid =
        composited(compositor.composite(frame, maskOver(half, frame.crop))).background;
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->fraction(0, 5), 0.0f, 0.01f);
    EXPECT_NEAR(grid->fraction(15, 5), 1.0f, 0.01f);
}

// NV12 keeps luma in plane 0 and interleaved chroma in plane 1, Cb before Cr; a swap would turn
// red into blue.
PixelBufferRef nv12Buffer(PixelFormat format, int luma, int cb, int cr) {
    PixelBufferRef buffer = PixelBuffer::make(format, 16, 8);
    buffer->planeMat(0).setTo(luma);
    buffer->planeMat(1).setTo(cv::Scalar(cb, cr));
    return buffer;
}

TEST(EffectCompositor, NvTwelveOfBothRangesBecomesBgra) {
    // Expected values are in BGRA order. Video range maps luma 16 to 235 onto 0 to 255, so taking
    // it for full range would leave black at 16, outside the tolerance. For full red, 76 + 1.402 x
    // (255 - 128) is 254.05, hence 254.
    const struct {
        const char* name;
        PixelFormat format;
        int luma, cb, cr;
        cv::Vec4b expected;
    } cases[] = {
        {"video white", PixelFormat::nv12VideoRange, 235, 128, 128, {255, 255, 255, 255}},
        {"video black", PixelFormat::nv12VideoRange, 16, 128, 128, {0, 0, 0, 255}},
        {"video red", PixelFormat::nv12VideoRange, 81, 90, 240, {0, 0, 255, 255}},
        {"full white", PixelFormat::nv12FullRange, 255, 128, 128, {255, 255, 255, 255}},
        {"full black", PixelFormat::nv12FullRange, 0, 128, 128, {0, 0, 0, 255}},
        {"full red", PixelFormat::nv12FullRange, 76, 85, 255, {0, 0, 254, 255}},
    };
    for (const auto& c : cases) {
        CameraEffectCompositor compositor(CameraEffect::none, std::make_shared<PixelBufferPools>(8),
                                          false);
        const auto outcome =
            compositor.composite(wholeFrame(nv12Buffer(c.format, c.luma, c.cb, c.cr)), {});
        const cv::Vec4b got = pixelAt(composited(outcome).frame, 7, 3);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], c.expected[k], 3) << c.name << " component " << k;
        }
    }
}

TEST(PixelBufferPool, GivesAtMostItsThresholdAndReusesWhatComesBack) {
    // The last argument is the most buffers that may be out at once, so the third take gives null.
    PixelBufferPool pool(8, 4, 2);
    PixelBufferRef first = pool.takeBuffer();
    PixelBufferRef second = pool.takeBuffer();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(pool.takeBuffer());
    // Only the address is kept, since another handle would keep the buffer from returning to the
    // pool.
    PixelBuffer* firstAddress = first.get();
    first.reset();
    EXPECT_EQ(pool.outstanding(), 1);
    PixelBufferRef again = pool.takeBuffer();
    EXPECT_EQ(again.get(), firstAddress);
    EXPECT_EQ(again->width(), 8);

    // A buffer that outlives its pool stays whole.
    auto shortLived = std::make_unique<PixelBufferPool>(4, 4, 1);
    PixelBufferRef kept = shortLived->takeBuffer();
    shortLived.reset();
    kept->planeMat(0).setTo(cv::Scalar(1, 2, 3, 4));
    EXPECT_EQ(kept->planeMat(0).at<cv::Vec4b>(3, 3), cv::Vec4b(1, 2, 3, 4));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
