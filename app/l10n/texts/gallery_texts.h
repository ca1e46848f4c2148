#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The full-screen gallery: dates, positions and the video page.
class GalleryTexts : public virtual TextsLanguage {
public:
    // Gallery date captions: within the current year, and in another year.
    QString galleryDate(const QString& month, int day, const QString& time) const;
    QString galleryDateInYear(const QString& month, int day, int year, const QString& time) const;
    // Where the photo shown lies among the chat's media: "2 of 5".
    QString galleryPosition(int position, int count) const;

    // The gallery's video page: why a video cannot play, and its buttons' names.
    QString galleryVideoUnavailable() const;
    QString galleryVideoDownloadCancelled() const;
    QString galleryVideoDownloadFailed() const;
    QString galleryVideoMissingFromCache() const;
    QString galleryVideoPlayerError() const;
    QString galleryShareAction() const;
    QString galleryEditAction() const;
    QString galleryDeleteAction() const;
    QString galleryPictureInPicture() const;
    QString galleryPlaybackSpeed() const;
    QString galleryPlay() const;
    QString galleryPause() const;
    QString galleryPlaybackPosition() const;
    // The gallery's top bar: the button that opens Save, Share, Reply and Delete.
    QString galleryMoreAction() const;
};

} // namespace tovik
