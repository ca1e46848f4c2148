/*
 * Groups the chat screen's action texts in a class that inherits its language virtually, so a
 * class joining several such groups holds one TextsLanguage and they agree on the language.
 */
#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The chat screen's actions: the message menu, deleting, pinning and message links.
class ChatActionTexts : public virtual TextsLanguage {
public:
    QString copyMessageLinkAction() const;
    QString messageCopiedToast() const;
    QString messageLinkCopied() const;
    QString deleteThisMessage() const;
    // The state while a deletion runs; the two texts after it are its outcomes.
    QString deletingMessages() const;
    QString messageDeletedToast() const;
    QString failedToDeleteMessage() const;
    QString pinMessageQuestion() const;
    QString pinMessageExplanation() const;
    QString notifyAllMembers() const;
    QString couldntEditMessage() const;
    QString chatAccessDenied() const;
    QString noInternetConnection() const;
    QString tapToRetry() const;
    QString pinnedMessagesTitle() const;
};

} // namespace tovik
