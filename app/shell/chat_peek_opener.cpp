/*
 * Keeps at most one chat peek open over the window. Showing one checks the account and the dialog,
 * closes a peek of another dialog, then builds the page from the environment and pushes it.
 */
#include "app/shell/chat_peek_opener.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/pages/peek/account_chat_peek_session.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"

namespace tovik {

ChatPeekOpener::ChatPeekOpener(Environment environment) : _environment(std::move(environment)) {}

ChatPeekPage* ChatPeekOpener::page() const {
    // A page the user has popped may still be held here; it counts as closed.
    return _page && !_page->popped() ? _page.get() : nullptr;
}

std::optional<QString> ChatPeekOpener::dialogId() const {
    if (ChatPeekPage* open = page()) {
        return open->dialogId();
    }
    return std::nullopt;
}

void ChatPeekOpener::close() {
    if (ChatPeekPage* open = page()) {
        open->pop();
    }
    // Also lets go of a page that was popped elsewhere, which page() no longer reports.
    _page.reset();
}

void ChatPeekOpener::show(const QString& dialogId, QRectF origin) {
    AppSession* session = _environment.session ? _environment.session() : nullptr;
    if (!session || !_environment.push) {
        return;
    }
    AccountSession& account = session->account();
    if (!account.bound() || !account.dialogServices().dialogs.listed(dialogId)) {
        return;
    }
    // `this->` is needed because the parameter hides the method. With no open peek the optional is
    // empty and compares unequal to any id, even an empty one.
    if (this->dialogId() == dialogId) {
        return;
    }
    close();
    const proto::Dialog& dialog = account.dialogServices().dialogs.blocFor(dialogId).dialog();
    ChatPeekPage::Settings settings;
    settings.dialogId = dialogId;
    settings.title = dialogTitle(AccountPeople::of(account), dialog);
    settings.origin = origin;
    settings.openChat = _environment.openChat;
    settings.links = _environment.links;
    settings.clipboard = _environment.clipboard;
    settings.push = _environment.composerPush;
    // Stored before the push, so page() and dialogId() already report the new peek while it is
    // being pushed.
    _page = std::make_shared<ChatPeekPage>(
        std::make_unique<AccountChatPeekSession>(*session, dialogId), std::move(settings));
    _environment.push(_page);
}

} // namespace tovik
