/*
 * Words a day key by comparing calendar dates with the given today, so the caller decides which
 * day counts as today.
 */
#include "app/models/stream/stream_day_text.h"

#include "app/l10n/app_localizations.h"
#include "app/models/stream/stream_section.h"

namespace tovik {

QString streamDayText(std::int64_t dayKey, QDate today, const AppLocalizations& texts) {
    const QDate day = streamDayDate(dayKey);
    if (day == today) {
        return texts.streamToday();
    }
    if (day == today.addDays(-1)) {
        return texts.streamYesterday();
    }
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tovik
