#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace tovik {

class AppLocalizations;

// The words of a day stamp: "Today", "Yesterday" (by calendar day, so daylight-saving days of 23
// or 25 hours change nothing), else the date as 2024-03-07.
QString streamDayText(std::int64_t dayKey, QDate today, const AppLocalizations& texts);

} // namespace tovik
