/*
 * Formats the gallery's date and position captions and names its video errors and buttons. The
 * date methods choose a template with isChinese(): Chinese takes the month as the caller wrote it,
 * while English first turns it into a short name through englishMonth(). The remaining fixed texts
 * go through the inherited pick.
 */
#include "app/l10n/texts/gallery_texts.h"

#include <array>

namespace tovik {

namespace {

// Turns an unpadded month number into its short English name: "3" gives "Mar". The table stops at
// November, and "12" reaches the final return.
QString englishMonth(const QString& month) {
    static const std::array<const char*, 11> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov"};
    bool ok = false;
    const int number = month.toInt(&ok);
    // The range check keeps the index between 0 and 10, and comparing with the number written back
    // accepts only the plain form of it, without leading zeros, signs or spaces.
    if (ok && number >= 1 && number <= 11 && month == QString::number(number)) {
        return QString::fromLatin1(kMonths[static_cast<std::size_t>(number - 1)]);
    }
    return QStringLiteral("Dec");
}

} // namespace

// Month "3", day 5 and time "14:20" give "Mar 5 at 14:20" or "3月5日 14:20"; the time is inserted
// unchanged, so the caller formats it.
QString GalleryTexts::galleryDate(const QString& month, int day, const QString& time) const {
    if (isChinese()) {
        return QStringLiteral("%1月%2日 %3").arg(month).arg(day).arg(time);
    }
    return QStringLiteral("%1 %2 at %3").arg(englishMonth(month)).arg(day).arg(time);
}

QString GalleryTexts::galleryDateInYear(const QString& month, int day, int year,
                                        const QString& time) const {
    // Chinese puts the year first, so the arguments are chained in a different order from the
    // English: each template's markers must match its own chain.
    if (isChinese()) {
        return QStringLiteral("%1年%2月%3日 %4").arg(year).arg(month).arg(day).arg(time);
    }
    return QStringLiteral("%1 %2 %3 at %4").arg(englishMonth(month)).arg(day).arg(year).arg(time);
}

QString GalleryTexts::galleryVideoUnavailable() const {
    return pick(u"video unavailable", u"视频不可用");
}

// Both numbers are printed as given, so position has to count from one already; 2 and 5 read "2 /
// 5" in Chinese.
QString GalleryTexts::galleryPosition(int position, int count) const {
    return isChinese() ? QStringLiteral("%1 / %2").arg(position).arg(count)
                       : QStringLiteral("%1 of %2").arg(position).arg(count);
}

// The English video failures start in lower case, unlike the button names below.
QString GalleryTexts::galleryVideoDownloadCancelled() const {
    return pick(u"video download cancelled", u"视频下载已取消");
}

QString GalleryTexts::galleryVideoDownloadFailed() const {
    return pick(u"video download failed", u"视频下载失败");
}

QString GalleryTexts::galleryVideoMissingFromCache() const {
    return pick(u"video missing from cache after download", u"视频下载后未在缓存中找到");
}

QString GalleryTexts::galleryVideoPlayerError() const {
    return pick(u"video player error", u"视频播放出错");
}

QString GalleryTexts::galleryShareAction() const {
    return pick(u"Share", u"分享");
}

QString GalleryTexts::galleryEditAction() const {
    return pick(u"Edit", u"编辑");
}

QString GalleryTexts::galleryDeleteAction() const {
    return pick(u"Delete", u"删除");
}

QString GalleryTexts::galleryPictureInPicture() const {
    return pick(u"Picture in picture", u"画中画");
}

QString GalleryTexts::galleryPlaybackSpeed() const {
    return pick(u"Playback speed", u"播放速度");
}

QString GalleryTexts::galleryPlay() const {
    return pick(u"Play", u"播放");
}

QString GalleryTexts::galleryPause() const {
    return pick(u"Pause", u"暂停");
}

QString GalleryTexts::galleryPlaybackPosition() const {
    return pick(u"Playback position", u"播放进度");
}

QString GalleryTexts::galleryMoreAction() const {
    return pick(u"More", u"更多");
}

} // namespace tovik
