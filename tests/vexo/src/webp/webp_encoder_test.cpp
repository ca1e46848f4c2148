#include "tests/support/run_task.h"
#include "vexo/src/webp/webp_encoder.h"

#include <gtest/gtest.h>
#include <vector>
#include <webp/decode.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// What the stand-in library saw and what it answers; plain functions can hold no captures.
struct FakeWebPLibraryState {
    KestrumWebPResult answer{};
    int plainCalls = 0;
    int orientedCalls = 0;
    // The orientation starts at 99, outside the positions 0 to 7, so a call that passed none can
    // be told from one that passed 0.
    std::uint32_t width = 0, height = 0, stride = 0, orientation = 99;
    float quality = 0;
    QByteArray input;
    std::vector<std::uint8_t*> freed;
};
FakeWebPLibraryState fakeWebP;
std::uint8_t fakeWebPOutput[] = {'R', 'I', 'F', 'F'};

KestrumWebPResult fakeEncode(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h,
                             std::uint32_t stride, float quality) {
    ++fakeWebP.plainCalls;
    fakeWebP.width = w;
    fakeWebP.height = h;
    fakeWebP.stride = stride;
    fakeWebP.quality = quality;
    // Copies stride times height bytes, 12 * 2 = 24 for the 3x2 picture, so the test can compare
    // them after the call without relying on the caller's buffer.
    fakeWebP.input = QByteArray(reinterpret_cast<const char*>(rgba), qsizetype(stride) * h);
    return fakeWebP.answer;
}

KestrumWebPResult fakeEncodeOriented(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t stride, std::uint32_t orientation,
                                     float quality) {
    ++fakeWebP.orientedCalls;
    fakeWebP.orientation = orientation;
    // fakeEncode does the shared recording but also counts a plain call; the decrement below takes
    // that back, so plainCalls holds direct calls only.
    const KestrumWebPResult answer = fakeEncode(rgba, w, h, stride, quality);
    --fakeWebP.plainCalls;
    return answer;
}

// Only notes the pointer. The output handed out is a static array, so really freeing it would be
// an error.
void fakeFree(std::uint8_t* data) {
    fakeWebP.freed.push_back(data);
}

const WebPEncoderLibrary kFakeWebPLibrary{&fakeEncode, &fakeEncodeOriented, &fakeFree};

class WebPEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { fakeWebP = FakeWebPLibraryState(); }
    WebPEncoder encoder{kFakeWebPLibrary};
};

// Each case pairs a library answer with the bytes expected back and whether the free function must
// run. A null output must give no value and no free call, whether the third field of the answer is
// 0 or 2.
TEST_F(WebPEncoderTest, CopiesTheOutputAndFreesOnlyWhatTheLibraryGave) {
    const struct {
        const char* name;
        KestrumWebPResult answer;
        std::optional<QByteArray> bytes;
        bool freed;
    } cases[] = {
        {"success", {fakeWebPOutput, 4, 0}, QByteArray("RIFF"), true},
        {"no data", {nullptr, 0, 0}, std::nullopt, false},
        {"failed", {nullptr, 0, 2}, std::nullopt, false},
    };
    const QByteArray pixels(3 * 2 * 4, '\x7F');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets the state once per test, so each case does it again; otherwise the
        // freed list would carry over from the case before.
        SetUp();
        fakeWebP.answer = c.answer;
        EXPECT_EQ(encoder.encodeRgba(pixels, 3, 2, 85), c.bytes);
        EXPECT_EQ(fakeWebP.freed.size(), c.freed ? 1U : 0U);
        if (c.freed) {
            EXPECT_EQ(fakeWebP.freed[0], fakeWebPOutput);
        }
        EXPECT_EQ(fakeWebP.width, 3U);
        EXPECT_EQ(fakeWebP.height, 2U);
        EXPECT_EQ(fakeWebP.stride, 12U);
        EXPECT_EQ(fakeWebP.input, pixels);
        EXPECT_FLOAT_EQ(fakeWebP.quality, 85.0f);
    }
}

// Both entry points must refuse these before calling the library. For 3x2 the right size is 24
// bytes, so 23 and 25 miss by one. Zero width with 0 bytes and -3 by -2 with 24 bytes agree with
// the plain product, so comparing sizes alone would let them through. A width of 1 << 30 needs a
// stride of 2^32, one more than 32 bits can hold.
TEST_F(WebPEncoderTest, PixelsThatDoNotMatchTheSizeNeverReachTheLibrary) {
    const struct {
        const char* name;
        int bytes, width, height;
    } cases[] = {
        {"short", 23, 3, 2},
        {"long", 25, 3, 2},
        {"no width", 0, 0, 2},
        {"negative", 24, -3, -2},
        {"a stride beyond 32 bits", 8, 1 << 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pixels(c.bytes, '\0');
        EXPECT_EQ(encoder.encodeRgba(pixels, c.width, c.height, 85), std::nullopt);
        EXPECT_EQ(
            encoder.encodeRgbaOriented(pixels, c.width, c.height, WebPOrientation::rotate90, 85),
            std::nullopt);
    }
    // Nothing resets the counters inside the loop, so this one check covers both calls of all the
    // cases.
    EXPECT_EQ(fakeWebP.plainCalls + fakeWebP.orientedCalls, 0);
}

TEST_F(WebPEncoderTest, TheOrientedCallCarriesThePositionOfTheOrientation) {
    fakeWebP.answer = {fakeWebPOutput, 4, 0};
    EXPECT_TRUE(
        encoder.encodeRgbaOriented(QByteArray(24, '\0'), 3, 2, WebPOrientation::rotate270, 80));
    // The position counts from zero: rotate270, the eighth EXIF orientation, arrives as 7.
    EXPECT_EQ(fakeWebP.orientation, 7U);
    EXPECT_EQ(fakeWebP.orientedCalls, 1);
    EXPECT_EQ(fakeWebP.plainCalls, 0);
}

// 40×20 pixels: the top-left quarter red, the rest blue.
QByteArray webPCornerPixels() {
    QByteArray rgba(40 * 20 * 4, '\0');
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool corner = x < 20 && y < 10;
            char* pixel = rgba.data() + (y * 40 + x) * 4;
            // Green is never written and stays 0 from the fill; alpha is set to 255 throughout, so
            // the picture is opaque.
            pixel[0] = corner ? char(255) : 0;
            pixel[2] = corner ? 0 : char(255);
            pixel[3] = char(255);
        }
    }
    return rgba;
}

// Encodes the same stored picture under each orientation and looks for the red quarter after
// decoding. The last four orientations swap the sides, so 40x20 comes out as 20x40. The probe lies
// about five pixels in from the corner, well inside the red area: rotate90 takes the stored top
// left to the top right, hence (15, 5).
TEST(WebPEncoding, TurnsThePixelsUprightAsTheExifOrientationSays) {
    const struct {
        WebPOrientation orientation;
        int width, height;
        int redX, redY; // where the stored top-left corner is shown
    } cases[] = {
        {WebPOrientation::normal, 40, 20, 5, 5},       {WebPOrientation::flipH, 40, 20, 35, 5},
        {WebPOrientation::rotate180, 40, 20, 35, 15},  {WebPOrientation::flipV, 40, 20, 5, 15},
        {WebPOrientation::transpose, 20, 40, 5, 5},    {WebPOrientation::rotate90, 20, 40, 15, 5},
        {WebPOrientation::transverse, 20, 40, 15, 35}, {WebPOrientation::rotate270, 20, 40, 5, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        const auto webp =
            encodeWebP(WebPEncodeInput{webPCornerPixels(), 40, 20, 90, c.orientation});
        ASSERT_TRUE(webp);
        int width = 0;
        int height = 0;
        std::uint8_t* decoded =
            WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(webp->constData()),
                           std::size_t(webp->size()), &width, &height);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The row length is the decoded width, not the stored 40, because a quarter turn changes
        // it.
        const std::uint8_t* red = decoded + (c.redY * width + c.redX) * 4;
        // Lossy coding shifts colours a little, so red and blue are held to limits instead of
        // exact values.
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 60);
        // The decoder allocated this buffer, so libwebp's own free function has to release it.
        WebPFree(decoded);
    }
}

TEST(WebPEncoding, EncodesOnAWorker) {
    const auto webp = tovik::test::runTask(encodeWebPOnWorker(
        WebPEncodeInput{webPCornerPixels(), 40, 20, 50, WebPOrientation::normal}));
    ASSERT_TRUE(webp);
    EXPECT_TRUE(webp->startsWith("RIFF"));
    int width = 0;
    int height = 0;
    // Reads only the size from the header, which is enough here because the pixels are checked in
    // the test above.
    EXPECT_TRUE(WebPGetInfo(reinterpret_cast<const std::uint8_t*>(webp->constData()),
                            std::size_t(webp->size()), &width, &height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 20);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
