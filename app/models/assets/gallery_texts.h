#pragma once

#include "app/models/asset.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovik {

class AppLocalizations;

// The gallery's subtitle for a message's time (local time): "Mar 5 at 14:07" in the current
// year, "Mar 5 2023 at 14:07" in another ("3月5日 14:07", "2023年3月5日 14:07").
QString formatGalleryDate(std::int64_t millisecondsSinceEpoch, const QDateTime& now,
                          const AppLocalizations& texts);

// Videos shorter than 31 whole seconds (and at least 1 ms long) loop.
bool galleryVideoLoops(const std::optional<std::chrono::milliseconds>& duration);

// A photo page's pixel size: the asset's when both sides are above 0, else 1080 × 1080.
QSize galleryPhotoPixelSize(const Asset& asset);
// A video page's pixel size when both sides are above 0.
std::optional<QSize> galleryVideoPixelSize(const Asset& asset);

} // namespace tovik
