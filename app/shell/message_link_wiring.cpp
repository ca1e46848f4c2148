/*
 * Connects message links arriving at the router to the chat screens. The router's handler passes
 * each link to one shared MessageLinkOpener, which reaches the application through the source,
 * open and toast callbacks. They all hold `app` by reference, so it must outlive the handler.
 */
#include "app/shell/message_link_wiring.h"

#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/chat_actions/message_links.h"
#include "app/shell/app.h"
#include "app/shell/app_router.h"
#include "app/shell/chat_peek_opener.h"
#include "app/shell/chat_screens.h"
#include "app/shell/push_banners.h"
#include "app/widgets/in_app_banner.h"
#include "app/widgets/toast.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/x_router.h"

namespace tovik {

void installAppMessageLinks(App& app) {
    MessageLinkOpener::Actions actions;
    actions.source = [&app]() -> std::shared_ptr<MessageLinkSource> {
        std::shared_ptr<AccountSession> account = app.session().accountPtr();
        // Looked up on each call instead of being captured, so a changed account is picked up; one
        // that is missing, unbound or gone gives no source.
        if (!account || !account->bound() || account->gone()) {
            return nullptr;
        }
        return accountMessageLinkSource(std::move(account));
    };
    actions.open = [&app](const LinkOpened& opened) {
        const QString& dialogId = opened.dialog.dialogId();
        app.pushBanners().controller().removeGroupingKey(dialogId);
        app.chatPeeks().close();
        app.chats().openLinkedMessage(dialogId, opened.messageId, opened.held);
    };
    actions.toast = [&app](const QString& text, const QString& actionLabel,
                           std::function<void()> retry) {
        std::optional<ToastAction> action;
        // Without a retry function the toast carries no action, and the label is unused.
        if (retry) {
            action = ToastAction{actionLabel, std::move(retry)};
        }
        app.toast().show(text, std::move(action));
    };
    auto* router = dynamic_cast<AppRouter*>(&app.router());
    if (!router) {
        return;
    }
    auto opener = std::make_shared<MessageLinkOpener>(std::move(actions));
    // The handler's shared pointer keeps the opener alive between links, and the detached task
    // lets the handler return without waiting.
    router->setMessageLinkHandler([opener](const MessageLink& link) {
        vexo::detach(opener->open(link.chatId, link.messageId));
    });
}

} // namespace tovik
