#pragma once

#include "app/l10n/app_localizations.h"
#include "app/pages/settings/settings_account.h"
#include "app/pages/settings/settings_panel_view_model.h"
#include "app/widgets/page_scroll_body.h"
#include "vexo/src/navi/screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace tovik {

// What the settings screens reach outside themselves. The application shell makes one (see
// app/shell/settings_wiring); the gallery and the tests make their own.
struct SettingsContext {
    using Push = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;
    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    // A view of the account that is current now; each screen keeps the one it was built with.
    std::function<std::shared_ptr<SettingsAccount>()> account;
    std::shared_ptr<DeviceLook> look;
    Push push;
    std::function<void(const QString&)> toast;
    // Asks whether to log out and does it: the sign-in screens own that question.
    std::function<void()> confirmLogout;
    // Opens the password change over everything.
    std::function<void()> openChangePassword;
    // Opens the chat folders; the row shows without it but opens nothing.
    std::function<vexo::ScreenPtr()> makeChatFolders;
    // What an error panel's retry awaits first after a time-out or an unreachable service.
    std::function<QCoro::Task<void>()> reconnect;

    // The toast host, wording each text in the language current when it shows.
    Tell tell() const;
};

// The screen `detail` names, made with `context`.
vexo::ScreenPtr makeSettingsDetail(SettingsDetail detail, const SettingsContext& context);

// Which detail `screen` is, if it is one of the settings screens.
std::optional<SettingsDetail> settingsDetailOf(const vexo::Screen& screen);

// The scrolling body of a settings page: `column` from the top, under the page header, 14 from
// the sides, at most `maxWidth` wide, on the page colour.
PageScrollBody* settingsScrollBody(QWidget* column, int maxWidth = 640);

} // namespace tovik
