/*
 * Checks the icon set both as a table and as drawn pixels. The table test proves that code points
 * and names are unique and can be looked up in reverse. The drawing tests render into images and
 * count or sample pixels, so they need a running application and a usable icon font.
 */
#include "app/core/design/design_icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <set>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

// Counts pixels with any ink, and on the way expects the opaque ones to have exactly the given
// colour. Partly transparent edge pixels are counted but not compared, as their colour may be
// rounded.
int inkPixels(const QImage& image, QRgb color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                EXPECT_EQ(pixel, color) << "single-coloured";
            }
            count += qAlpha(pixel) > 0;
        }
    }
    return count;
}

TEST(DesignIcons, EveryNamedGlyphHasItsOwnCodePointInTheIconRange) {
    std::set<char32_t> codePoints;
    std::set<QString> names;
    for (const auto& named : DesignIcons::all()) {
        EXPECT_GE(named.glyph.codePoint, DesignIcons::kFirstCodePoint) << named.name;
        EXPECT_LE(named.glyph.codePoint, DesignIcons::kLastCodePoint) << named.name;
        // insert().second is false for a value already in the set, so a duplicate is reported with
        // the glyph's name.
        EXPECT_TRUE(codePoints.insert(named.glyph.codePoint).second) << named.name;
        EXPECT_TRUE(names.insert(QString::fromLatin1(named.name)).second) << named.name;
        EXPECT_EQ(DesignIcons::name(named.glyph), QString::fromLatin1(named.name));
    }
    EXPECT_EQ(DesignIcons::all().size(), 80u);
    EXPECT_EQ(DesignIcons::back.codePoint, 0xEB41u);
    EXPECT_EQ(DesignIcons::muteAll.codePoint, 0xEB99u);
    EXPECT_EQ(DesignIcons::personMissing.codePoint, 0xEB34u);
    EXPECT_EQ(DesignIcons::emojiFlags.codePoint, 0xEB91u);
}

TEST(DesignIcons, EveryNamedGlyphDrawsInTheColourItIsGiven) {
    const QColor color(0x25, 0x63, 0xEB);
    for (const auto& named : DesignIcons::all()) {
        const QPixmap pixmap = icons().pixmap(named.glyph, 24, color);
        ASSERT_FALSE(pixmap.isNull()) << named.name;
        EXPECT_EQ(pixmap.size(), QSize(24, 24));
        const int ink =
            inkPixels(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), color.rgba());
        EXPECT_GT(ink, 12) << named.name << " draws something";
        EXPECT_LT(ink, 24 * 24) << named.name << " is not a filled square";
    }
}

TEST(DesignIcons, PaintsCentredInTheSquareOfItsBoxAndNothingForAnUnknownGlyph) {
    QImage image(40, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        icons().paint(painter, DesignIcons::close, QRectF(0, 0, 40, 24), Qt::black);
        icons().paint(painter, IconGlyph{0xEB95}, QRectF(0, 0, 40, 24), Qt::red);
        icons().paint(painter, IconGlyph{}, QRectF(0, 0, 40, 24), Qt::red);
    }
    // The centred square spans x from 8 to 32, since (40 - 24) / 2 = 8. So x = 4 must stay clear
    // and x = 20 is its middle.
    EXPECT_EQ(qAlpha(image.pixel(4, 12)), 0) << "a 24 square in the middle of 40";
    EXPECT_GT(qAlpha(image.pixel(20, 12)), 0);
    EXPECT_TRUE(icons().pixmap(IconGlyph{0xEB38}, 24, Qt::black).isNull()) << "no glyph there";
}

} // namespace TOVIK_UNITY_ID
} // namespace
