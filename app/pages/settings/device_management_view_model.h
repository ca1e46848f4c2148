#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/settings/settings_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tovik {

// How the device list words and draws one session.
struct DeviceRowText {
    // The device model, or "Unknown" without one.
    static QString name(const proto::DeviceInfo& device, const AppLocalizations& texts);
    // The system and "v" with the app version, joined by " • " when both are there.
    static QString subtitle(const proto::DeviceInfo& device);
    // The icon of the device family that the name names; the generic device icon otherwise.
    static IconGlyph icon(const QString& name);
    // The confirmation's title: Log out "name"?
    static QString kickQuestion(const QString& name, const AppLocalizations& texts);
};

// The list of the account's signed-in sessions without its widgets: loaded once when made and
// again through the retry, each session ended after the user confirmed. Ending this device's
// own session also signs out here. Results that arrive after the screen went are dropped.
class DeviceManagementViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    // Asks whether to log out that device; true when the user confirmed.
    using Confirm = std::function<QCoro::Task<bool>(proto::DeviceInfo device)>;
    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    DeviceManagementViewModel(std::shared_ptr<SettingsAccount> account, Confirm confirm, Tell tell);
    ~DeviceManagementViewModel() override;

    const std::vector<proto::ListSessionsRespSession>& sessions() const { return _sessions; }
    bool loading() const { return _loading; }
    std::exception_ptr failure() const { return _failure; }

    QCoro::Task<void> load();
    // Asks, then ends the session at `index` of the list.
    QCoro::Task<void> confirmKick(std::size_t index);

private:
    std::shared_ptr<SettingsAccount> _account;
    Confirm _confirm;
    Tell _tell;
    std::vector<proto::ListSessionsRespSession> _sessions;
    bool _loading = true;
    std::exception_ptr _failure;
};

} // namespace tovik
