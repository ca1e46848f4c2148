#pragma once

#include "app/l10n/app_localizations.h"
#include "app/pages/settings/settings_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace tovik {

// The notification settings without their widgets: whether pushes reach this device and the
// account's do-not-disturb preference ("notifications" / "dnd", "true" or "false"), which the
// message notifier reads. A flip shows at once and is saved in the background; a failed save
// puts back the value shown before that flip and says so.
class NotificationSettingsViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static inline const QString kCategory = QStringLiteral("notifications");
    static inline const QString kDoNotDisturbKey = QStringLiteral("dnd");

    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    NotificationSettingsViewModel(std::shared_ptr<SettingsAccount> account, Tell tell);
    ~NotificationSettingsViewModel() override;

    bool shown() const { return _account->current(); }
    bool doNotDisturb() const { return _doNotDisturb; }
    bool pushEnabled() const { return _pushEnabled; }
    bool loading() const { return _loading; }
    std::exception_ptr failure() const { return _failure; }

    QCoro::Task<void> load();
    // Moves the switch at once and saves without waiting.
    void toggleDoNotDisturb(bool value);

private:
    QCoro::Task<void> saveDoNotDisturb(bool value, bool previous);

    std::shared_ptr<SettingsAccount> _account;
    Tell _tell;
    bool _doNotDisturb = false;
    bool _pushEnabled = false;
    bool _loading = true;
    std::exception_ptr _failure;
};

} // namespace tovik
