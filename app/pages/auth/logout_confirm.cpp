#include "app/pages/auth/logout_confirm.h"

#include "app/core/session/app_session.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/dialogs.h"

namespace tovik {

QCoro::Task<void> confirmLogout(AuthContext context) {
    if (!context.push) {
        co_return;
    }
    const AppLocalizations& l10n = context.l10n();
    auto dialog = std::make_shared<TovikDialog>(
        l10n.cancelAction(), l10n.logoutAction(), l10n.logoutQuestion(),
        TovikDialog::Options{.body = l10n.logoutExplanation(), .danger = true});
    const std::optional<bool> answer =
        co_await vexo::ScreenFuture<bool>(context.push(std::move(dialog)));
    if (answer == true) {
        co_await context.session.logout();
    }
}

} // namespace tovik
