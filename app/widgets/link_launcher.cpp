/*
 * Decides how an activated link is opened and carries it out through the callbacks in its
 * environment. open() first asks in a dialog if the visible text or the host calls for it, then
 * tries a screen of the application and falls back to the system. The dialog's copy action and the
 * link's menu both end in copy(). Callbacks that can run later hold a weak reference, as the
 * launcher may be gone by then.
 */
#include "app/widgets/link_launcher.h"

#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/models/link_rules.h"
#include "app/widgets/dialogs.h"

#include <algorithm>

namespace tovik {

// Only `showMenu` may be left empty; the other callbacks are called without a check.
LinkLauncher::LinkLauncher(Environment environment) : _environment(std::move(environment)) {}

bool LinkLauncher::hasForeignHost(const QString& target) {
    const qsizetype scheme = target.indexOf(QLatin1String("://"));
    if (scheme < 0) {
        return false;
    }
    QStringView host = QStringView(target).sliced(scheme + 3);
    const auto end = std::find_if(host.begin(), host.end(),
                                  [](QChar c) { return c == u'#' || c == u'/' || c == u'?'; });
    host = host.first(end - host.begin());
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0) {
        host = host.sliced(at + 1);
    }
    return host.contains(QLatin1String("xn--"), Qt::CaseInsensitive) ||
           std::any_of(host.begin(), host.end(), [](QChar c) { return c.unicode() > 0x7F; });
}

bool LinkLauncher::confirms(const QString& visibleText, const QString& target) {
    return !readsAsAddress(visibleText, target) || hasForeignHost(target);
}

// Both strings are taken by value, since the coroutine uses them after the caller's own may be
// gone.
QCoro::Task<bool> LinkLauncher::open(QString visibleText, QString target) {
    const auto self = vexo::weak(this);
    if (confirms(visibleText, target)) {
        const AppLocalizations& texts = l10n();
        auto dialog = std::make_shared<TovikDialog>(
            texts.cancelAction(), texts.openLinkAction(), texts.openLinkQuestion(),
            TovikDialog::Options{
                .verbatim = target,
                .action = DialogAction{DesignIcons::copy, texts.copyLinkAction(), [self, target] {
                                           if (self) {
                                               self->copy(target);
                                           }
                                       }}});
        const std::optional<bool> answer =
            co_await vexo::ScreenFuture<bool>(_environment.push(std::move(dialog)));
        // Checked before any member is used again, as the launcher can be destroyed while the
        // dialog is open. A dialog closed without an answer counts as declined.
        if (!self || answer != true) {
            co_return false;
        }
    }
    // A target that fails strict parsing skips the application's routes but still goes to the
    // system unchanged.
    const QUrl url(target, QUrl::StrictMode);
    if (url.isValid()) {
        if (vexo::ScreenPtr screen = _environment.route(url)) {
            // The pushed screen's result is not awaited: true means it was opened, not that it
            // finished.
            _environment.push(std::move(screen));
            co_return true;
        }
    }
    _environment.toast(l10n().openingLink());
    co_return co_await _environment.launch(std::move(target));
}

void LinkLauncher::menu(const QString& target, QPoint globalPosition) {
    if (!_environment.showMenu) {
        return;
    }
    MenuAction copyLink;
    copyLink.icon = DesignIcons::copy;
    copyLink.label = l10n().copyLinkAction();
    copyLink.onTap = [self = vexo::weak(this), target] {
        if (self) {
            self->copy(target);
        }
    };
    _environment.showMenu(MenuLevel{std::nullopt, {std::move(copyLink)}}, globalPosition);
}

void LinkLauncher::copy(const QString& target) {
    _environment.copyText(target);
    _environment.toast(l10n().linkCopied());
}

} // namespace tovik
