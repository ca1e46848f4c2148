/*
 * Tries the mask refiner and the face-based segmenter on pictures whose right answer is known. The
 * refiner gets a drawn figure and its face box directly, so that test needs no face data on disk.
 * The segmenter tests submit a buffer with a rotation and read the answer through a callback: a
 * gray mask buffer on success, a string on error.
 */
#include "native/vexo_core/camera_effects/classical_segmenter.h"
#include "tests/native/vexo_core/camera_effects/drawn_person.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

using test::drawnPerson;
using test::DrawnPerson;

// Scores overlap as shared pixels over pixels in either mask, so 80 shared of 100 covered gives
// 0.8. The mask is cut at 127 first because its soft edge would otherwise count as person wherever
// it is above zero. Two empty masks score 0, not a perfect 1.
double intersectionOverUnion(const cv::Mat& mask, const cv::Mat& truth) {
    const cv::Mat person = mask > 127;
    const double both = cv::countNonZero(person & truth);
    const double either = cv::countNonZero(person | truth);
    return either > 0 ? both / either : 0;
}

TEST(ClassicalSegmenter, TheRefinerFindsADrawnPersonFromItsFaceBox) {
    const DrawnPerson person = drawnPerson();
    const cv::Mat mask = MaskRefiner().refine(person.image, person.face);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), person.image.size());
    EXPECT_GE(intersectionOverUnion(mask, person.truth), 0.8);
    // Feathered: the edge holds values between none and all.
    EXPECT_GT(cv::countNonZero((mask > 0) & (mask < 255)), 0);
}

TEST(ClassicalSegmenter, InstalledFaceDataLoads) {
    // The cascade file comes with the machine's OpenCV data, so its absence skips the test instead
    // of failing it.
    if (!std::filesystem::exists(frontalFaceCascadePath())) {
        GTEST_SKIP() << "opencv-data is not installed: no " << frontalFaceCascadePath();
    }
    EXPECT_TRUE(ClassicalPersonSegmenter().ready());
    EXPECT_FALSE(ClassicalPersonSegmenter("/nonexistent/cascade.xml").ready());
}

TEST(ClassicalSegmenter, WithoutAFaceTheUprightMaskIsAllZero) {
    ClassicalPersonSegmenter segmenter;
    PixelBufferRef blank = PixelBuffer::make(PixelFormat::bgra, 256, 144);
    blank->planeMat(0).setTo(cv::Scalar(128, 128, 128, 255));
    const struct {
        CameraFrameRotation rotation;
        cv::Size upright;
    } cases[] = {{CameraFrameRotation::degrees0, {256, 144}},
                 {CameraFrameRotation::degrees90, {144, 256}},
                 {CameraFrameRotation::degrees180, {256, 144}},
                 {CameraFrameRotation::degrees270, {144, 256}}};
    for (const auto& c : cases) {
        PersonSegmenting::Result result;
        // The result is read straight after submit, so the test counts on the callback having run
        // before submit returns.
        segmenter.submit(blank, c.rotation, [&result](PersonSegmenting::Result answer) {
            result = std::move(answer);
        });
        const auto* mask = std::get_if<PixelBufferRef>(&result);
        ASSERT_TRUE(mask && *mask) << int(c.rotation);
        EXPECT_EQ((*mask)->format(), PixelFormat::gray8);
        EXPECT_EQ(cv::Size((*mask)->width(), (*mask)->height()), c.upright) << int(c.rotation);
        EXPECT_EQ(cv::countNonZero((*mask)->planeMat(0)), 0) << int(c.rotation);
    }
}

TEST(ClassicalSegmenter, AnInputThatIsNoColourImageIsAnInferenceError) {
    ClassicalPersonSegmenter segmenter;
    PersonSegmenting::Result result;
    segmenter.submit(PixelBuffer::make(PixelFormat::gray8, 4, 4), CameraFrameRotation::degrees0,
                     [&result](PersonSegmenting::Result answer) { result = std::move(answer); });
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
