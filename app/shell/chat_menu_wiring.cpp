/*
 * Gives the chat's message menu its actions over the running application: pushing screens,
 * choosing a forward target, opening a chat and holding a toast. The callbacks find the
 * application when they run; the web host for links is read once, when the hooks are built.
 */
#include "app/shell/chat_menu_wiring.h"

#include "app/pages/chat/account_chat_message_ops.h"
#include "app/pages/forward/account_forward_session.h"
#include "app/pages/forward/forward_picker_page.h"
#include "app/shell/app.h"
#include "app/shell/app_router.h"
#include "app/widgets/toast.h"
#include "vexo/src/navi/screen_future.h"
#include "vexo/src/navi/x_router.h"

namespace tovik {

QCoro::Task<std::optional<QString>>
pickForwardTargetWith(std::function<vexo::ScreenResult(vexo::ScreenPtr)> push,
                      AppSession& session) {
    return pickForwardTarget(std::move(push), std::make_shared<AccountForwardSession>(session));
}

ChatMenuHooks appChatMenuHooks() {
    ChatMenuHooks hooks;
    hooks.push = [](vexo::ScreenPtr screen) -> vexo::ScreenResult {
        App* application = appOrNull();
        if (!application) {
            // The caller expects a result even with no router to push on, so it gets that of an
            // empty screen future.
            return vexo::ScreenFuture<void>::nothing().promise();
        }
        return application->router().push(std::move(screen)).promise();
    };
    hooks.ops = &AccountChatMessageOps::of;
    hooks.pickForwardTarget = [push = hooks.push]() -> QCoro::Task<std::optional<QString>> {
        App* application = appOrNull();
        if (!application) {
            // This lambda is no coroutine itself, so a small one is run on the spot to make a task
            // that yields nullopt.
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        }
        return pickForwardTargetWith(push, application->session());
    };
    hooks.openChat = [](const QString& dialogId) {
        if (App* application = appOrNull()) {
            application->openChatById(dialogId);
        }
    };
    hooks.holdToast = [](const QString& text) {
        if (App* application = appOrNull()) {
            application->toast().hold(text);
        }
    };
    const QStringList& hosts = appWebHosts();
    // Qt's first() must not be called on an empty list, hence the test.
    hooks.webHost = hosts.isEmpty() ? QString() : hosts.first();
    return hooks;
}

} // namespace tovik
