/*
 * Supplies the gallery's date line, its rule for looping videos and the pixel sizes of its pages.
 * The photo size is the video size with a square fallback, so both share one test for usable
 * dimensions.
 */
#include "app/models/assets/gallery_texts.h"

#include "app/l10n/app_localizations.h"

namespace tovik {

QString formatGalleryDate(std::int64_t millisecondsSinceEpoch, const QDateTime& now,
                          const AppLocalizations& texts) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toLocalTime();
    const QDate date = at.date();
    const QString time = at.toString(QStringLiteral("HH:mm"));
    // The catalogue words the month number ("Mar" in English).
    const QString month = QString::number(date.month());
    // Calendar years are compared, both in local time: on 1 January, a message from the day before
    // already shows its year.
    if (date.year() == now.toLocalTime().date().year()) {
        return texts.galleryDate(month, date.day(), time);
    }
    return texts.galleryDateInYear(month, date.day(), date.year(), time);
}

bool galleryVideoLoops(const std::optional<std::chrono::milliseconds>& duration) {
    // Whole seconds are compared, so 30999 ms still loops and 31000 ms does not.
    return duration && *duration >= std::chrono::milliseconds(1) &&
           std::chrono::duration_cast<std::chrono::seconds>(*duration).count() < 31;
}

QSize galleryPhotoPixelSize(const Asset& asset) {
    return galleryVideoPixelSize(asset).value_or(QSize(1080, 1080));
}

std::optional<QSize> galleryVideoPixelSize(const Asset& asset) {
    if (asset.width && asset.height && *asset.width > 0 && *asset.height > 0) {
        return QSize(*asset.width, *asset.height);
    }
    return std::nullopt;
}

} // namespace tovik
