#pragma once

#include "app/pages/settings/settings_panel.h"

#include <QWidget>

#include <memory>

namespace vexo {
class XRouter;
}

namespace tovik {

class AppSession;
class App;

// The settings screens' view of the account current when it is made, answered from its account
// graph and services.
std::shared_ptr<SettingsAccount> makeSettingsAccount(AppSession& session);

// What the settings screens reach of the running application: its session, router, toasts,
// device look, the logout question and the password change.
SettingsContext makeSettingsContext(App& app);

// The settings panel for the home screen's Settings tab: the screens its rows open go to
// `selectDetail`. Tell it the screen shown beside it with `SettingsPanel::setShownDetail`.
SettingsPanel* makeSettingsPanel(App& app, SettingsPanel::SelectDetail selectDetail,
                                 QWidget* parent = nullptr);

} // namespace tovik
