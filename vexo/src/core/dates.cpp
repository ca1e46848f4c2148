/*
 * Turns timestamps into local date-times and short texts, choosing between time and date by
 * comparing calendar days with the shared clock.
 */
#include "vexo/src/core/dates.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

namespace vexo {

QDateTime epoch(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QDateTime date(const QDateTime& time) {
    return QDateTime(time.date(), QTime(0, 0), Qt::LocalTime);
}

QString clockTime(const QDateTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

QString listTime(const QDateTime& time) {
    if (isToday(time)) {
        return clockTime(time);
    }
    return QString::number(time.date().month()) + QLatin1Char('/') +
           QString::number(time.date().day());
}

bool isToday(const QDateTime& time) {
    return isSameDay(time, clock().now());
}

bool isSameDay(const QDateTime& a, const QDateTime& b) {
    // Each side's date is read in its own time zone; 23:59 and 00:01 the next morning are
    // different days.
    return a.date() == b.date();
}

} // namespace vexo
