#include "vexo/src/media/blur_image.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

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

// A busy premultiplied picture: every channel changes from pixel to pixel, and alpha too.
QImage noiseImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int alpha = static_cast<int>(state >> 24);
            const auto share = [&](int shift) {
                return static_cast<int>(((state >> shift) & 255) * alpha / 255);
            };
            image.setPixel(x, y, qRgba(share(16), share(8), share(0), alpha));
        }
    }
    return image;
}

// Three boxes of the given widths along x, then along y, in floating point: the blur a careful
// slow program would compute.
std::vector<double> boxReference(const QImage& image, const std::array<int, 3>& widths,
                                 BlurEdge edge) {
    const int width = image.width();
    const int height = image.height();
    std::vector<double> values(static_cast<std::size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int at = (y * width + x) * 4;
            values[at] = qRed(pixel);
            values[at + 1] = qGreen(pixel);
            values[at + 2] = qBlue(pixel);
            values[at + 3] = qAlpha(pixel);
        }
    }
    auto pass = [&](int box, bool alongX) {
        const int radius = box / 2;
        std::vector<double> next(values.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        int sx = alongX ? x + d : x;
                        int sy = alongX ? y : y + d;
                        if (sx < 0 || sx >= width || sy < 0 || sy >= height) {
                            if (edge == BlurEdge::decal) {
                                continue;
                            }
                            sx = std::clamp(sx, 0, width - 1);
                            sy = std::clamp(sy, 0, height - 1);
                        }
                        sum += values[(sy * width + sx) * 4 + c];
                    }
                    next[(y * width + x) * 4 + c] = sum / box;
                }
            }
        }
        values = std::move(next);
    };
    for (const bool alongX : {true, false}) {
        for (const int box : widths) {
            pass(box, alongX);
        }
    }
    return values;
}

int largestDifference(const QImage& blurred, const std::vector<double>& reference) {
    int largest = 0;
    for (int y = 0; y < blurred.height(); ++y) {
        for (int x = 0; x < blurred.width(); ++x) {
            const QRgb pixel = blurred.pixel(x, y);
            const int got[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
            for (int c = 0; c < 4; ++c) {
                const double want = reference[(y * blurred.width() + x) * 4 + c];
                largest = std::max(largest, static_cast<int>(std::ceil(std::abs(got[c] - want))));
            }
        }
    }
    return largest;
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

// Sizes that leave partial blocks and vector tails at every edge, and widths of one pixel.
TEST(BlurImage, MatchesThreeFloatingPointBoxesEachWayAtEverySize) {
    struct Case {
        QSize size;
        double sigma;
        std::array<int, 3> boxes; // the widths a deviation of `sigma` picks
    };
    const Case cases[] = {
        {{1, 1}, 2.8, {5, 5, 7}},   {{3, 2}, 1.0, {1, 1, 3}},   {{7, 5}, 2.8, {5, 5, 7}},
        {{19, 13}, 4.0, {7, 7, 9}}, {{37, 70}, 2.8, {5, 5, 7}}, {{83, 9}, 6.0, {11, 11, 13}},
    };
    for (const Case& c : cases) {
        const QImage source = noiseImage(c.size);
        for (const BlurEdge edge : {BlurEdge::decal, BlurEdge::clamp}) {
            const QImage blurred = blurImage(source, c.sigma, edge);
            ASSERT_EQ(blurred.size(), c.size);
            // Each of the six passes rounds to whole steps once.
            EXPECT_LE(largestDifference(blurred, boxReference(source, c.boxes, edge)), 3)
                << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma
                << (edge == BlurEdge::clamp ? " clamp" : " decal");
        }
    }
}

TEST(BlurImage, KeepsAUniformPictureUniformWhenClampedAndMirrorsWithIt) {
    struct Case {
        QSize size;
        double sigma;
    };
    // Above a deviation of 8 the quarter-scale blocks line up with a mirrored picture only when
    // the sides are whole blocks.
    const Case cases[] = {{{1, 1}, 2.8},   {{5, 3}, 2.8},    {{23, 17}, 6.0}, {{4, 4}, 12.0},
                          {{36, 20}, 9.0}, {{96, 64}, 20.0}, {{132, 8}, 30.0}};
    for (const Case& c : cases) {
        const QString label =
            QStringLiteral("%1x%2 sigma %3").arg(c.size.width()).arg(c.size.height()).arg(c.sigma);
        QImage uniform(c.size, QImage::Format_ARGB32_Premultiplied);
        uniform.fill(QColor(200, 40, 90));
        const QImage kept = blurImage(uniform, c.sigma, BlurEdge::clamp);
        EXPECT_EQ(kept, uniform) << label.toStdString();

        const QImage source = noiseImage(c.size);
        for (const BlurEdge edge : {BlurEdge::decal, BlurEdge::clamp}) {
            EXPECT_EQ(blurImage(source.mirrored(true, false), c.sigma, edge),
                      blurImage(source, c.sigma, edge).mirrored(true, false))
                << label.toStdString();
            EXPECT_EQ(blurImage(source.mirrored(false, true), c.sigma, edge),
                      blurImage(source, c.sigma, edge).mirrored(false, true))
                << label.toStdString();
        }
    }
}

TEST(BlurImage, NoDeviationLeavesThePixels) {
    QImage image = lineImage();
    EXPECT_EQ(blurImage(image, 0), image);
    EXPECT_EQ(blurImage(image, -1), image);
    EXPECT_TRUE(blurImage(QImage(), 5).isNull());
}

} // namespace TOVIK_UNITY_ID
} // namespace
