#pragma once

#include "app/models/asset.h"

#include <QSizeF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

// The size of a photo, video or sound tile in a column `maxWidth` wide: the picture scaled down
// (never up) to at most 300 wide and to a height limit by kind, then raised to at least
// min(column, 170) × 74 without touching the other side (the tile crops with a cover fit).
// Pictures without both sides of at least 10 pixels get 240 × 180.
QSizeF mediaTileSize(const Asset& asset, double maxWidth);

// "512 B", "2 KB", "1.0 MB", "1.5 GB"; empty for none, zero or negative.
QString formatFileSize(std::optional<std::int64_t> bytes);

// "0:05", "12:34", "1:02:05": whole seconds, minutes unpadded unless hours show.
QString formatMediaDuration(std::chrono::milliseconds duration);

// The width of a file card from the one-line widths of its name and its description row (the
// size text, " - " and the wider of its two link labels), within the column.
double fileCardWidth(double nameWidth, double descriptionRowWidth, double maxWidth);
inline constexpr double kFileCardHeight = 44;

// The first `head` and the last `tail` UTF-16 units around "…", never splitting a surrogate pair.
QString headTailText(const QString& text, int head, int tail);

// `text` shortened in the middle so that its one-line width (`widthOf`) fits `maxWidth`, keeping
// as many units as fit, one more at the head when odd; "…" alone when nothing fits.
QString truncateMiddle(const QString& text, double maxWidth,
                       const std::function<double(const QString&)>& widthOf);

} // namespace tovik
