#include "app/shell/message_link_wiring.h"

#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/chat_actions/message_links.h"
#include "app/shell/app.h"
#include "app/shell/push_banners.h"
#include "app/widgets/toast.h"

namespace tovik {

std::unique_ptr<MessageLinkOpener> makeAppMessageLinkOpener(App& app) {
    MessageLinkOpener::Actions actions;
    actions.source = [&app]() -> std::shared_ptr<MessageLinkSource> {
        std::shared_ptr<AccountSession> account = app.session().accountPtr();
        if (!account || !account->bound() || account->gone()) {
            return nullptr;
        }
        return accountMessageLinkSource(std::move(account));
    };
    actions.open = [&app](const LinkOpened& opened) {
        app.pushBanners().openChatById(opened.dialog.dialogId(), opened.messageId);
    };
    actions.toast = [&app](const QString& text, const QString& actionLabel,
                           std::function<void()> retry) {
        std::optional<ToastAction> action;
        if (retry) {
            action = ToastAction{actionLabel, std::move(retry)};
        }
        app.toast().show(text, std::move(action));
    };
    return std::make_unique<MessageLinkOpener>(std::move(actions));
}

} // namespace tovik
