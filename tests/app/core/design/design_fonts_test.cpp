/*
 * Checks that installing the fonts sets the application font with the text face first and colour
 * emoji last, and that the monospace font's licence text can be read with its line breaks.
 */
#include "app/core/design/design_fonts.h"
#include "app/core/design/design_text.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

TEST(DesignFonts, TheApplicationFontIsTheTextFaceWithCjkAndColourEmojiLast) {
    // The application font is shared by the whole process, so it is saved here and put back before
    // an ASSERT can leave the test early.
    const QFont previous = QGuiApplication::font();
    const QStringList missing = installDesignFonts();
    const QStringList families = QGuiApplication::font().families();
    QGuiApplication::setFont(previous);

    const FontSet& fonts = designText().fonts();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), fonts.textFamily);
    EXPECT_EQ(families.last(), fonts.emojiFamilies.last());
    EXPECT_TRUE(families.contains(fonts.cjkFamily));
    // A family may be reported missing only if the font database does not list it.
    for (const QString& family : missing) {
        EXPECT_FALSE(QFontDatabase::families().contains(family, Qt::CaseInsensitive));
    }
}

TEST(DesignFonts, TheMonospaceLicenceShipsWithTheApplication) {
    const QString licence = monoFontLicenseText();
    EXPECT_TRUE(licence.startsWith(QStringLiteral("Copyright 2020 The JetBrains Mono Project")));
    EXPECT_TRUE(licence.contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));
    EXPECT_TRUE(licence.contains(QLatin1Char('\n'))) << "its line breaks are kept";
}

} // namespace TOVIK_UNITY_ID
} // namespace
