#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tovik {

// The font families of the interface (Debian's fonts stand in for the platform's).
struct FontSet {
    QString textFamily = QStringLiteral("Noto Sans");
    QString displayFamily = QStringLiteral("Noto Sans");
    QString cjkFamily = QStringLiteral("Noto Sans CJK SC");
    QStringList emojiFamilies = {QStringLiteral("Noto Color Emoji")};
    QString monoFamily = QStringLiteral("JetBrains Mono");
    // After the primary family: CJK, then colour emoji last.
    QStringList fallbacks() const;
};

// One text style. Sizes are logical pixels; `height` is the line height as a factor of the
// size (absent: the font's own leading), with the leading split evenly above and below.
struct TextStyle {
    QString family;
    QStringList fallbacks;
    double size = 14;
    int weight = 400;
    std::optional<double> height;
    double letterSpacing = 0;
    bool tabularFigures = false;

    QFont font(double textScale = 1.0) const;
    // The height of one line under the text scale.
    double lineHeight(double textScale = 1.0) const;

    TextStyle withSize(double newSize) const;
    bool operator==(const TextStyle&) const = default;
};

// The text styles of the design system, built by one rule from (weight, size, line height,
// letter spacing).
class DesignText {
public:
    explicit DesignText(FontSet fonts = {});

    const FontSet& fonts() const { return _fonts; }

    TextStyle largeTitle, largeTitleWide, title, headline, chatTitle, rowTitle, body, bodyStrong;
    TextStyle menuItem, toast, subhead, footnote, sectionHeader, caption, tabLabel, tag, badgeText;
    TextStyle resultSender, resultSnippet, detail, button, pinTitle, buttonSmall, pill, link;
    TextStyle bannerSnippet, chipSelected, label, capsLabel, notice, keyLabel, selectionAction;
    TextStyle rowValue, chip, otp, mono;
    TextStyle envelopeTitle, envelopeGlyph, envelopeReceived, envelopeHeadline, envelopeFormTitle;
    TextStyle envelopeSealGlyph, envelopeSealLabel, envelopeLetterLabel, envelopeAmount;
    TextStyle envelopeLetterGlyph, envelopeOutcome, envelopeTag, envelopeShare, envelopeOption;
    TextStyle envelopeOptionStrong;
    TextStyle galleryTitle, gallerySubtitle, galleryCaption, galleryTimestamp, galleryRateInline;
    TextStyle bubbleDurationBadge, notificationTitle, notificationBody, notificationNavTitle;
    TextStyle wordmark;

    // The message text for the chosen message text size.
    TextStyle message(double size) const;
    TextStyle messageMono(double size) const;
    // An inline monospace run inside `style`, and the invisible spacer run in front of it.
    TextStyle monoRun(const TextStyle& style) const;
    TextStyle monoRunPad(const TextStyle& style) const;
    static TextStyle tabular(TextStyle style);

private:
    TextStyle token(int weight, double size, double lineHeight, double letterSpacing = 0,
                    bool monoFamily = false, bool tabularFigures = false) const;
    TextStyle plain(double size, int weight, std::optional<double> height = std::nullopt,
                    bool displayFamily = false) const;

    FontSet _fonts;
};

DesignText& designText();

// Sizes derived from text metrics, so bars and panels grow with the user's text scale.
namespace layout {
double pillHeight(double textScale);
double chipHeight(double textScale);
double textGrowth(double textScale, const std::vector<const TextStyle*>& styles);
QSizeF envelopeBubbleSize(double textScale);
double bottomNavContentHeight(double textScale);
double wideBottomPanelHeight(double textScale);
double wideHeaderBarBottom(double textScale);
double wideFolderBarHeight(double textScale);
bool isWideScreen(QSizeF screen);
inline constexpr double kMinTapTargetSide = 48;
} // namespace layout

// Logical-pixel spacing, radii and avatar sizes.
namespace space {
inline constexpr double xs = 4, sm = 8, md = 12, lg = 16, xl = 20, xxl = 24, xxxl = 32, gutter = 14;
} // namespace space

namespace radius {
inline constexpr double thumb = 4, tagCorner = 6, control = 8, menu = 14, peek = 15, field = 16,
                        bubble = 20, card = 22, panel = 24, sheet = 28;
} // namespace radius

} // namespace tovik
