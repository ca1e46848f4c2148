/*
 * Puts the logout question on screen through the context's push function and waits for the answer
 * before touching the session.
 */
#include "app/pages/auth/logout_confirm.h"

#include "app/core/session/app_session.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/dialogs.h"

namespace tovik {

QCoro::Task<void> confirmLogout(AuthContext context) {
    if (!context.push) {
        co_return;
    }
    const AppLocalizations& texts = l10n();
    auto dialog = std::make_shared<TovikDialog>(
        texts.cancelAction(), texts.logoutAction(), texts.logoutQuestion(),
        TovikDialog::Options{.body = texts.logoutExplanation(), .danger = true});
    const std::optional<bool> answer =
        co_await vexo::ScreenFuture<bool>(context.push(std::move(dialog)));
    // The answer is optional: a dialog closed without one compares unequal to true, just like a
    // refusal.
    if (answer == true) {
        co_await context.session.logout();
    }
}

} // namespace tovik
