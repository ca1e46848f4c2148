/*
 * Derives a label's colours, font size and id, and steps through its looks and alignments. The
 * functions work from their arguments alone, except that ids come from a process-wide atomic
 * counter.
 */
#include "vexo/src/media/editors/text_entity.h"

#include <algorithm>
#include <atomic>

namespace vexo {

namespace {
constexpr double kPlateAlpha = 191.0 / 255.0;
constexpr double kInkThreshold = 0.99;
constexpr double kLightPlateThreshold = 0.7;

double luminance(const QColor& c) {
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}
} // namespace

TextEntityColors resolveTextColors(TextEntityStyle style, const QColor& color) {
    const double lum = luminance(color);
    // White text gives way to black only on near-white: pure yellow has luminance 0.928, so it
    // keeps white ink, yet its semi plate is black because that limit is 0.7.
    const QColor ink = lum > kInkThreshold ? QColor(Qt::black) : QColor(Qt::white);
    switch (style) {
    case TextEntityStyle::regular:
        return {std::nullopt, std::nullopt, color};
    case TextEntityStyle::filled:
        return {color, std::nullopt, ink};
    case TextEntityStyle::semi: {
        QColor plate = lum > kLightPlateThreshold ? QColor(Qt::black) : QColor(Qt::white);
        plate.setAlphaF(kPlateAlpha);
        return {plate, std::nullopt, color};
    }
    case TextEntityStyle::stroke:
        return {std::nullopt, color, ink};
    }
    return {std::nullopt, std::nullopt, color};
}

QString TextEntity::nextId() {
    static std::atomic<int> counter{0};
    return QStringLiteral("text-%1").arg(counter.fetch_add(1) + 1);
}

// For a 1000 by 2000 image the range is 50 to 500, so size 0.08 gives 86. Small images never go
// below 10.
double TextEntity::displayFontSize(QSizeF imageSize) const {
    const double longer = std::max(imageSize.width(), imageSize.height());
    const double smallest = std::max(10.0, 0.025 * longer);
    const double largest = std::max(10.0, 0.25 * longer);
    return smallest + (largest - smallest) * size;
}

TextEntityStyle nextStyle(TextEntityStyle style) {
    // The modulus relies on the looks being numbered 0 to 3 without gaps.
    return static_cast<TextEntityStyle>((static_cast<int>(style) + 1) % 4);
}

TextEntityAlign nextAlign(TextEntityAlign align) {
    switch (align) {
    case TextEntityAlign::left:
        return TextEntityAlign::center;
    case TextEntityAlign::center:
        return TextEntityAlign::right;
    case TextEntityAlign::right:
        return TextEntityAlign::left;
    }
    return TextEntityAlign::center;
}

} // namespace vexo
