/*
 * Turns an asset's numbers into tile and card dimensions and into short display text for sizes,
 * durations and long names. Each result depends on the arguments alone and nothing is kept between
 * calls. Text widths come from the caller, as numbers or through a measuring function, so no font
 * is handled here.
 */
#include "app/models/assets/asset_metrics.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kMediaTileMaxWidth = 300;
constexpr double kMediaTileMinWidth = 170;
constexpr double kMediaTileMinHeight = 74;
constexpr double kMediaTileSmallestSide = 10;
constexpr QSizeF kMediaTileUnknownSize{240, 180};
constexpr double kFileCardMinWidth = 150;
constexpr double kFileCardTextInset = 52; // icon 44 + gap 8

double mediaTileHeightLimit(const Asset& asset, bool landscape) {
    if (asset.type == AssetType::video) {
        return landscape ? 250 : 360;
    }
    return 380;
}

// One decimal, halves away from zero (printf rounds halves to even).
QString fileSizeWithOneDecimal(double value, const char* unit) {
    // Scaling by ten first makes the half visible to std::round: 1.25 becomes 12.5, then 13, and
    // prints as "1.3".
    const double rounded = std::round(value * 10) / 10;
    return QString::number(rounded, 'f', 1) + QLatin1String(unit);
}

} // namespace

QSizeF mediaTileSize(const Asset& asset, double maxWidth) {
    const double cap = std::min(maxWidth, kMediaTileMaxWidth);
    const bool known = asset.width && asset.height;
    // A square counts as landscape, so a square video is limited to 250 high, not 360.
    const bool landscape = known && *asset.height <= *asset.width;
    QSizeF size(std::min(kMediaTileUnknownSize.width(), cap), kMediaTileUnknownSize.height());
    if (known && *asset.width >= kMediaTileSmallestSide &&
        *asset.height >= kMediaTileSmallestSide) {
        const double w = *asset.width;
        const double h = *asset.height;
        // One factor for both sides keeps the proportions, and the strictest limit wins: a 1920 ×
        // 1080 video in a column of 400 gets min(300/1920, 250/1080, 1) = 0.15625, hence 300 ×
        // 168.75.
        const double s = std::min({cap / w, mediaTileHeightLimit(asset, landscape) / h, 1.0});
        size = QSizeF(w * s, h * s);
    }
    // Runs after the scaling, so a 1000 × 4000 photo first shrinks to 95 × 380 and then becomes
    // 170 × 380.
    size.setWidth(std::max(size.width(), std::min(cap, kMediaTileMinWidth)));
    size.setHeight(std::max(size.height(), kMediaTileMinHeight));
    return size;
}

QString formatFileSize(std::optional<std::int64_t> bytes) {
    if (!bytes || *bytes <= 0) {
        return {};
    }
    constexpr double kKiB = 1024;
    constexpr double kMiB = kKiB * 1024;
    constexpr double kGiB = kMiB * 1024;
    const auto value = static_cast<double>(*bytes);
    if (value >= kGiB) {
        return fileSizeWithOneDecimal(value / kGiB, " GB");
    }
    if (value >= kMiB) {
        return fileSizeWithOneDecimal(value / kMiB, " MB");
    }
    if (value < kKiB) {
        return QString::number(*bytes) + QLatin1String(" B");
    }
    // The unit is chosen before rounding, so 1048575 bytes read "1024 KB", not "1.0 MB".
    return QString::number(static_cast<std::int64_t>(std::round(value / kKiB))) +
           QLatin1String(" KB");
}

QString formatMediaDuration(std::chrono::milliseconds duration) {
    // The cast drops the fraction: 5999 ms show as "0:05".
    const auto total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const auto hours = total / 3600;
    const auto minutes = (total % 3600) / 60;
    const auto seconds = total % 60;
    const auto twoDigits = [](long long value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    if (hours > 0) {
        return QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds);
    }
    return QString::number(minutes) + u':' + twoDigits(seconds);
}

double fileCardWidth(double nameWidth, double descriptionRowWidth, double maxWidth) {
    const double width = std::max(nameWidth, descriptionRowWidth) + kFileCardTextInset;
    return std::max(std::min(width, maxWidth), kFileCardMinWidth);
}

QString headTailText(const QString& text, int head, int tail) {
    const int n = static_cast<int>(text.size());
    // A cut right after a high surrogate would strand half a character, so the head gives that
    // unit up; the tail below likewise skips a leading low surrogate. The result may therefore
    // hold fewer units than asked for.
    if (head > 0 && head < n && text.at(head - 1).isHighSurrogate()) {
        --head;
    }
    int tailStart = n - tail;
    if (tailStart > 0 && tailStart < n && text.at(tailStart).isLowSurrogate()) {
        ++tailStart;
    }
    return text.left(head) + QChar(0x2026) + text.mid(tailStart);
}

QString truncateMiddle(const QString& text, double maxWidth,
                       const std::function<double(const QString&)>& widthOf) {
    if (text.isEmpty() || maxWidth <= 0 || widthOf(text) <= maxWidth) {
        return text;
    }
    int lo = 0;
    int hi = static_cast<int>(text.size());
    // Binary search for the largest number of kept units that fits, assuming that width grows with
    // it. Rounding k up is what lets `lo = k` advance when only two candidates remain. With ten
    // units of width 1, "…" also 1 and a limit of 6, k goes 5, 8, 6 and ends at 5: three units at
    // the head, two at the tail.
    while (lo < hi) {
        const int k = (lo + hi + 1) / 2;
        if (widthOf(headTailText(text, (k + 1) / 2, k / 2)) > maxWidth) {
            hi = k - 1;
        } else {
            lo = k;
        }
    }
    return lo > 0 ? headTailText(text, (lo + 1) / 2, lo / 2) : QString(QChar(0x2026));
}

} // namespace tovik
