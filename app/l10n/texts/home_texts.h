#pragma once

#include "app/l10n/texts/texts_language.h"

namespace tovik {

// The home screen: its tabs, the chat list, its search, and pinning a chat.
class HomeTexts : public virtual TextsLanguage {
public:
    // The tabs, the empty states, the chat-list search and pinning.
    QString allChats() const;
    QString chatsTab() const;
    QString contactsTab() const;
    QString settingsTab() const;
    QString noChatsYet() const;
    QString noChatsInFolder() const;
    QString selectChatToStart() const;
    QString selectContactToView() const;
    QString selectSettingToView() const;
    QString searchMessagesTab() const;
    QString noResults() const;
    QString noMessagesFound() const;
    QString pinAction() const;
    QString unpinAction() const;
    QString couldntPin() const;
    QString couldntUnpin() const;
};

} // namespace tovik
