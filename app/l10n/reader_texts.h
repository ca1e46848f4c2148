#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>

#include <cstdint>

namespace tovik {

// What a screen reader says where the screen shows a mark instead of words: a chat-list row's
// unread count and the delivery of one's own message, in the language of `texts`.
QString unreadForReader(const AppLocalizations& texts, std::int64_t count);
QString messageSentState(const AppLocalizations& texts);
QString messageDeliveredState(const AppLocalizations& texts);
QString messageSeenState(const AppLocalizations& texts);
QString messageFailedState(const AppLocalizations& texts);

} // namespace tovik
