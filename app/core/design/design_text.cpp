/*
 * Defines the text styles and the layout sizes that follow from them. The constructor fills the
 * styles through two builders, one taking line heights in pixels and the other taking a factor or
 * nothing. Styles hold unscaled sizes; the text scale comes in only when a font or line height is
 * requested. The layout functions read the shared instance, so changing a style here also moves
 * the bars and panels measured from it.
 */
#include "app/core/design/design_text.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>

namespace tovik {

QStringList FontSet::fallbacks() const {
    return QStringList{cjkFamily} + emojiFamilies;
}

QFont TextStyle::font(double textScale) const {
    QFont font;
    // Qt tries the families in order, so the style's own family must come first.
    font.setFamilies(QStringList{family} + fallbacks);
    // Logical pixels, possibly fractional: Qt's pixel size is an integer, its point size is not
    // (at the desktop's 96 dpi one pixel is three quarters of a point).
    font.setPointSizeF(std::max(size * textScale, 0.01) * 0.75);
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// With a factor the result is plain arithmetic: body at scale 1.5 gives 16 * 1.5 * 1.375 = 33.
// Without one it depends on the metrics of the font actually found.
double TextStyle::lineHeight(double textScale) const {
    if (height) {
        return size * textScale * *height;
    }
    return QFontMetricsF(font(textScale)).height();
}

// The line height factor is kept, so the line height changes in proportion to the size.
TextStyle TextStyle::withSize(double newSize) const {
    TextStyle copy = *this;
    copy.size = newSize;
    return copy;
}

DesignText::DesignText(FontSet fonts) : _fonts(std::move(fonts)) {
    largeTitle = token(800, 30, 36, -0.6);
    largeTitleWide = token(800, 22, 28, -0.4);
    title = token(800, 24, 30, -0.4);
    headline = token(700, 17, 22);
    chatTitle = token(600, 17, 22, -0.24);
    rowTitle = token(700, 16, 21);
    body = token(400, 16, 22);
    bodyStrong = token(500, 16, 22);
    menuItem = toast = token(500, 14, 20);
    subhead = token(400, 14.5, 20);
    footnote = token(400, 13, 18, 0, false, true);
    sectionHeader = token(700, 13, 18);
    caption = token(500, 12, 16, 0, false, true);
    tabLabel = token(600, 12, 16);
    tag = token(700, 11, 14, 0.2);
    badgeText = token(700, 12, 14, 0, false, true);
    resultSender = token(700, 14, 20);
    resultSnippet = token(400, 14, 20);
    detail = token(400, 14, 21);
    button = pinTitle = token(600, 16, 22);
    buttonSmall = pill = token(600, 14, 20);
    link = bannerSnippet = chipSelected = token(600, 15, 20);
    label = token(600, 13, 18);
    capsLabel = token(600, 12.5, 17, 1.25, true);
    notice = token(400, 15, 23);
    keyLabel = selectionAction = token(600, 12.5, 17);
    rowValue = chip = token(400, 15, 20);
    otp = token(700, 26, 32, 0, false, true);
    mono = token(400, 15, 20.625, 0, true);
    envelopeTitle = token(600, 16, 21);
    envelopeGlyph = token(700, 28, 28);
    envelopeReceived = token(700, 19, 25, 0, true);
    envelopeHeadline = token(600, 18, 22);
    envelopeFormTitle = token(700, 26, 32, -0.3);
    envelopeSealGlyph = token(700, 36, 36);
    envelopeSealLabel = token(600, 10, 10, 2.4);
    envelopeLetterLabel = token(600, 12, 16, 1.9);
    envelopeAmount = token(700, 48, 53, -1.2, true);
    envelopeLetterGlyph = token(700, 40, 40);
    envelopeOutcome = token(600, 19, 24);
    envelopeTag = token(600, 12.5, 16, 0, true);
    envelopeShare = token(600, 15.5, 20, 0, true);
    envelopeOption = token(400, 15.5, 20);
    envelopeOptionStrong = token(600, 15.5, 20);

    galleryTitle = plain(17, 600);
    gallerySubtitle = plain(12, 400);
    galleryCaption = plain(14, 400, 1.4);
    galleryTimestamp = tabular(plain(13, 500));
    galleryRateInline = tabular(plain(13, 600));
    bubbleDurationBadge = tabular(plain(11, 400));
    notificationTitle = plain(15, 600, 1.2);
    notificationBody = plain(15, 400, 1.2);
    notificationNavTitle = plain(14, 600, 1.2);
    wordmark = plain(28, 800, std::nullopt, true);
}

// Monospace takes precedence over size; otherwise sizes from 20 up use the display family. The
// pixel line height is stored as a factor, so 36 for size 30 becomes 1.2 and follows later
// scaling.
TextStyle DesignText::token(int weight, double size, double lineHeight, double letterSpacing,
                            bool monoFamily, bool tabularFigures) const {
    TextStyle style;
    style.family =
        monoFamily ? _fonts.monoFamily : (size >= 20 ? _fonts.displayFamily : _fonts.textFamily);
    style.fallbacks = _fonts.fallbacks();
    style.size = size;
    style.weight = weight;
    style.height = lineHeight / size;
    style.letterSpacing = letterSpacing;
    style.tabularFigures = tabularFigures;
    return style;
}

// Unlike `token`, the size does not choose the family here: the 28 pixel wordmark has to ask for
// the display family itself.
TextStyle DesignText::plain(double size, int weight, std::optional<double> height,
                            bool displayFamily) const {
    TextStyle style;
    style.family = displayFamily ? _fonts.displayFamily : _fonts.textFamily;
    style.fallbacks = _fonts.fallbacks();
    style.size = size;
    style.weight = weight;
    style.height = height;
    return style;
}

TextStyle DesignText::message(double size) const {
    // Keeps the proportion of `body`: size 16 gives a line height of 22.
    return token(400, size, 1.375 * size);
}

TextStyle DesignText::messageMono(double size) const {
    // Keeps monospace at 15/16 of the chosen size, so 16 gives 15 and 20 gives 18.75.
    return mono.withSize(mono.size * size / 16);
}

TextStyle DesignText::monoRun(const TextStyle& style) const {
    TextStyle run = style;
    run.family = _fonts.monoFamily;
    // The surrounding family becomes the first fallback, so characters missing from the monospace
    // font match the text around them.
    run.fallbacks = QStringList{style.family} + style.fallbacks;
    run.size = 0.92 * style.size;
    return run;
}

// The width comes from letter spacing alone, about 4 pixels per character, since the glyphs have
// no size. `font` raises the zero to a tiny positive value, because Qt rejects a point size of
// zero.
TextStyle DesignText::monoRunPad(const TextStyle& style) const {
    TextStyle pad = monoRun(style);
    pad.size = 0;
    pad.letterSpacing = 4;
    return pad;
}

TextStyle DesignText::tabular(TextStyle style) {
    style.tabularFigures = true;
    return style;
}

DesignText& designText() {
    static DesignText instance;
    return instance;
}

namespace layout {

// At scale 1 this is 20 + 8 = 28; only the text part grows with the scale.
double pillHeight(double textScale) {
    return designText().pill.lineHeight(textScale) + 8;
}

double chipHeight(double textScale) {
    return designText().chip.lineHeight(textScale) + 16;
}

// Never below 1, so scale 0.8 yields 1 while 1.5 yields 1.5. Styles of size zero are skipped to
// avoid dividing by zero, and an empty list yields 1.
double textGrowth(double textScale, const std::vector<const TextStyle*>& styles) {
    double growth = 1;
    for (const auto* style : styles) {
        if (style->size > 0) {
            growth = std::max(growth, style->size * textScale / style->size);
        }
    }
    return growth;
}

QSizeF envelopeBubbleSize(double textScale) {
    const auto& t = designText();
    return {178, 250 * textGrowth(textScale, {&t.envelopeTitle, &t.envelopeReceived, &t.detail})};
}

double bottomNavContentHeight(double textScale) {
    return designText().tabLabel.lineHeight(textScale) + 36;
}

// At scale 1 the input row gives max(38, 46) + 24 = 70 against 52 + 4 = 56 for the navigation, so
// 70 is used.
double wideBottomPanelHeight(double textScale) {
    return std::max(std::max(designText().body.lineHeight(textScale) + 16, 46.0) + 24,
                    bottomNavContentHeight(textScale) + 4);
}

// At scale 1 the two lines need 41 + 81 = 122 and the chips 36 + 72 = 108, so the result is 122.
double wideHeaderBarBottom(double textScale) {
    const auto& t = designText();
    const double twoLines = t.bannerSnippet.lineHeight(textScale) + t.detail.lineHeight(textScale);
    return std::max(std::max(twoLines, 32.0) + 56 + 24 + 1, chipHeight(textScale) + 56 + 16);
}

double wideFolderBarHeight(double textScale) {
    // Both alternatives in the header calculation include this 56, so the difference stays
    // positive: 122 - 56 = 66 at scale 1.
    return wideHeaderBarBottom(textScale) - 56;
}

// A 1024 by 768 screen is wide, but 768 by 1024 is not, because portrait needs more than 1100. A
// square screen counts as portrait, and heights under 650 are rejected whatever the width.
bool isWideScreen(QSizeF screen) {
    if (screen.height() < 650) {
        return false;
    }
    const bool landscape = screen.width() > screen.height();
    return screen.width() > (landscape ? 690 : 1100);
}

} // namespace layout

} // namespace tovik
