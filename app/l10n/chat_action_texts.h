#pragma once

#include "app/l10n/app_localizations.h"

#include <QString>

namespace tovik {

// The texts of the chat screen's actions (the message menu, deleting, pinning, message links
// and the selection), in the language of `texts`.
QString copyMessageLinkAction(const AppLocalizations& texts);
QString messageCopiedToast(const AppLocalizations& texts);
QString messageLinkCopied(const AppLocalizations& texts);
QString deleteThisMessage(const AppLocalizations& texts);
QString deletingMessages(const AppLocalizations& texts);
QString messageDeletedToast(const AppLocalizations& texts);
QString failedToDeleteMessage(const AppLocalizations& texts);
QString pinMessageQuestion(const AppLocalizations& texts);
QString pinMessageExplanation(const AppLocalizations& texts);
QString notifyAllMembers(const AppLocalizations& texts);
QString couldntEditMessage(const AppLocalizations& texts);
QString messageNotFoundText(const AppLocalizations& texts);
QString chatAccessDenied(const AppLocalizations& texts);
QString noInternetConnection(const AppLocalizations& texts);
QString tapToRetry(const AppLocalizations& texts);
QString pinnedMessagesTitle(const AppLocalizations& texts);
QString selectedMessagesCount(const AppLocalizations& texts, int count);

} // namespace tovik
