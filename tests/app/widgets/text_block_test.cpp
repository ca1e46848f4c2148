/*
 * Measures and paints blocks of text: wrapping and intrinsic widths, the line limit, and the place
 * of the glyphs in a tall line. Wrap widths are taken from the block's own intrinsic width and not
 * from fixed numbers, so the checks do not depend on the exact font, while heights must be whole
 * multiples of the style's line height.
 */
#include "app/core/design/design_text.h"
#include "app/widgets/text_block.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(TextBlock, LinesAreTheStyleLineHeightTallAndWrapAtWords) {
    TextBlock block(QStringLiteral("one two three four five six"), designText().body);
    const double oneLine = block.maxIntrinsicWidth();
    EXPECT_DOUBLE_EQ(block.sizeFor(10'000).height(), 22);
    EXPECT_NEAR(block.sizeFor(10'000).width(), oneLine, 0.01);
    const QSizeF wrapped = block.sizeFor(oneLine / 2);
    EXPECT_GE(wrapped.height(), 2 * 22);
    EXPECT_DOUBLE_EQ(std::fmod(wrapped.height(), 22), 0);
    EXPECT_LE(wrapped.width(), oneLine / 2);
    // The narrowest width that breaks no word is that of the widest word, here "three".
    EXPECT_NEAR(block.minIntrinsicWidth(),
                QFontMetricsF(block.font()).horizontalAdvance(QStringLiteral("three")), 0.5);
}

TEST(TextBlock, ALineLimitCutsTheLastLineWithAnEllipsis) {
    TextBlock block(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa"),
                    designText().detail);
    block.setMaxLines(2);
    // A third of the full width needs at least three lines, so the limit of 2 really cuts. Setting
    // it to 0 lifts the limit.
    const double width = block.maxIntrinsicWidth() / 3;
    EXPECT_EQ(block.lineCountFor(width), 2);
    EXPECT_DOUBLE_EQ(block.sizeFor(width).height(), 2 * 21);
    block.setMaxLines(0);
    EXPECT_GE(block.lineCountFor(width), 3);
}

TEST(TextBlock, GlyphsSitInTheMiddleOfTheLineBox) {
    // A style with a tall line: the leading is split evenly above and below the glyphs.
    TextStyle tall = designText().body;
    tall.height = 3.0; // 48 px lines
    TextBlock block(QStringLiteral("HHHH"), tall);
    QImage image(200, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter must end before the pixels are read, hence the inner scope.
        QPainter painter(&image);
        block.paint(painter, QRectF(0, 0, 200, 48), Qt::black);
    }
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                // `top` keeps the first dark row and `bottom` is overwritten up to the last one.
                // One dark pixel is enough for a row.
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0);
    const QFontMetricsF metrics(block.font());
    const double baseline = (48 - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    EXPECT_NEAR(bottom + 1, baseline, 1.5) << "capitals stand on the baseline";
    EXPECT_NEAR(top, baseline - metrics.capHeight(), 1.5);
}

} // namespace TOVIK_UNITY_ID
} // namespace
