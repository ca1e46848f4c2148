#include "vexo/src/media/blur_image.h"

#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

using namespace vexo;

namespace {
namespace TOVIK_UNITY_ID {

// A one-pixel vertical line down the middle: a point along x in every row, bright enough that
// 8-bit steps do not swallow its tails.
QImage lineImage() {
    QImage image(101, 61, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        image.setPixel(50, y, qRgba(255, 255, 255, 255));
    }
    return image;
}

// The spread of the middle row's alpha around the line: the deviation of the blur along x.
double deviation(const QImage& image) {
    double total = 0;
    double moment = 0;
    const int row = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const double alpha = qAlpha(image.pixel(x, row));
        total += alpha;
        moment += alpha * (x - 50) * (x - 50);
    }
    return std::sqrt(moment / total);
}

TEST(BlurImage, SpreadsALineLikeAGaussianOfItsDeviation) {
    for (const double sigma : {1.0, 2.8, 6.0}) {
        const QImage blurred = blurImage(lineImage(), sigma);
        EXPECT_NEAR(deviation(blurred), sigma, 0.25 * sigma) << sigma;
    }
}

TEST(BlurImage, LargeDeviationsBlurAQuarterScaleCopyOfTheSameSize) {
    QImage patch(400, 300, QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    QPainter(&patch).fillRect(QRect(180, 130, 40, 40), Qt::white);
    const QImage wide = blurImage(patch, 20);
    EXPECT_EQ(wide.size(), patch.size());
    // The 40-pixel patch spreads over about its side plus three deviations each way.
    EXPECT_GT(qAlpha(wide.pixel(200, 150)), 40);
    EXPECT_LT(qAlpha(wide.pixel(200, 150)), 200);
    EXPECT_GT(qAlpha(wide.pixel(200 + 45, 150)), 0);
    EXPECT_EQ(qAlpha(wide.pixel(10, 10)), 0);
    // Left and right of the patch alike: no shift from the quarter scale.
    EXPECT_NEAR(qAlpha(wide.pixel(200 - 40, 150)), qAlpha(wide.pixel(199 + 40, 150)), 3);
}

TEST(BlurImage, EdgesFadeWhenDecalAndStayWhenClamped) {
    QImage solid(60, 40, QImage::Format_ARGB32_Premultiplied);
    solid.fill(QColor(200, 40, 40));
    const QImage decal = blurImage(solid, 4, BlurEdge::decal);
    const QImage clamped = blurImage(solid, 4, BlurEdge::clamp);
    EXPECT_LT(qAlpha(decal.pixel(0, 20)), 160);
    EXPECT_EQ(qAlpha(decal.pixel(30, 20)), 255);
    EXPECT_EQ(clamped.pixel(0, 0), solid.pixel(0, 0));
    EXPECT_EQ(clamped.pixel(30, 20), solid.pixel(30, 20));
}

TEST(BlurImage, NoDeviationLeavesThePixels) {
    QImage image = lineImage();
    EXPECT_EQ(blurImage(image, 0), image);
    EXPECT_EQ(blurImage(image, -1), image);
    EXPECT_TRUE(blurImage(QImage(), 5).isNull());
}

} // namespace TOVIK_UNITY_ID
} // namespace
