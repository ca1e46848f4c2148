#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// Calendar helpers. Days are the calendar days of the given date-times (local time for those
// made by `epoch`); "now" comes from vexo::clock().
namespace vexo {

// The local date-time `ms` milliseconds after the Unix epoch.
QDateTime epoch(std::int64_t ms);
// Local midnight of the same calendar day.
QDateTime date(const QDateTime& time);
// "HH:mm", 24-hour, with leading zeros.
QString clockTime(const QDateTime& time);
// `clockTime` for today; otherwise month/day without leading zeros ("3/7").
QString listTime(const QDateTime& time);
bool isToday(const QDateTime& time);
bool isSameDay(const QDateTime& a, const QDateTime& b);

} // namespace vexo
