/*
 * Checks blurAlpha against a slow reference that applies the same Gaussian in two passes, rows
 * first and then columns. The reference reads the drawn shape before blurAlpha changes that image
 * in place, so the expected values must be computed ahead of the call. Both sides become
 * row-by-row lists of alpha integers compared without tolerance, which makes the float and
 * rounding steps of the reference part of what blurAlpha has to match.
 */
#include "app/widgets/alpha_blur.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The blur written the plainest way: every tap looked up with zeros outside the image.
std::vector<int> directBlur(const QImage& image, double sigma) {
    // The kernel reaches three sigmas to either side and at least one pixel: sigma 0.8 gives
    // ceil(2.4) = 3, so 7 taps.
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel;
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel.push_back(static_cast<float>(weight));
        // The total sums the unrounded doubles while the kernel holds floats; summing the floats
        // instead could shift a last bit and break the exact comparison.
        total += weight;
    }
    for (float& weight : kernel) {
        weight = static_cast<float>(weight / total);
    }
    const int w = image.width();
    const int h = image.height();
    auto alphaAt = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f
                                                  : static_cast<float>(qAlpha(image.pixel(x, y)));
    };
    // The row pass keeps its fractions. Rounding happens once, after the column pass, so no
    // rounded level enters the second sum.
    std::vector<float> across(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += kernel[static_cast<std::size_t>(k + radius)] * alphaAt(x + k, y);
            }
            across[static_cast<std::size_t>(y * w + x)] = sum;
        }
    }
    std::vector<int> result;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int row = y + k;
                sum += kernel[static_cast<std::size_t>(k + radius)] *
                       (row < 0 || row >= h ? 0.0f : across[static_cast<std::size_t>(row * w + x)]);
            }
            result.push_back(std::clamp(static_cast<int>(std::lround(sum)), 0, 255));
        }
    }
    return result;
}

QImage roundedShape(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    // The margins differ by side: at 37x23 the shape spans x 9.25 to 29.6 and y 5.75 to about
    // 19.17. The fractional edges give partial alphas, and the lopsided place exposes a mirrored
    // result.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size)
                                .adjusted(size.width() / 4.0, size.height() / 4.0,
                                          -size.width() / 5.0, -size.height() / 6.0),
                            3, 3);
    return image;
}

std::vector<int> alphasOf(const QImage& image) {
    std::vector<int> alphas;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            alphas.push_back(qAlpha(image.pixel(x, y)));
        }
    }
    return alphas;
}

TEST(AlphaBlur, MatchesTheDirectGaussianToTheLastBitAtEverySizeAndSpread) {
    struct Case {
        QSize size;
        double sigma;
    };
    // Kernels wider than the image, a single row and column, odd sizes.
    const Case cases[] = {{{1, 1}, 2.0},  {{37, 23}, 0.8}, {{37, 23}, 4.2}, {{9, 61}, 12.5},
                          {{64, 1}, 3.0}, {{1, 40}, 3.0},  {{80, 50}, 30.0}};
    for (const Case& c : cases) {
        QImage image = roundedShape(c.size);
        // In an image one pixel thin the shape would cover less than that pixel, so a solid fill
        // gives the blur full alpha to spread.
        if (c.size.width() == 1 || c.size.height() == 1) {
            image.fill(Qt::black);
        }
        const std::vector<int> expected = directBlur(image, c.sigma);
        blurAlpha(image, c.sigma);
        EXPECT_EQ(alphasOf(image), expected)
            << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma;
        EXPECT_EQ(qRed(image.pixel(0, 0)) + qGreen(image.pixel(0, 0)) + qBlue(image.pixel(0, 0)),
                  0);
    }
}

TEST(AlphaBlur, NoSpreadLeavesThePictureAlone) {
    QImage image = roundedShape({20, 20});
    // directBlur cannot supply the expectation here: with sigma 0 its centre weight is 0 / 0.
    const QImage before = image.copy();
    blurAlpha(image, 0);
    EXPECT_EQ(image, before);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
