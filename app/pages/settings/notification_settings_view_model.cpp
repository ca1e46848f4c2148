/*
 * Loads the two notification values from the account and saves the do-not-disturb switch. A flip
 * changes the value first and starts a detached save that remembers the value to go back to. Both
 * coroutines check a weak handle after waiting, before they touch the model again.
 */
#include "app/pages/settings/notification_settings_view_model.h"

#include "vexo/src/core/detach.h"

namespace tovik {

NotificationSettingsViewModel::NotificationSettingsViewModel(
    std::shared_ptr<SettingsAccount> account, Tell tell)
    : _account(std::move(account)), _tell(std::move(tell)) {
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
}

NotificationSettingsViewModel::~NotificationSettingsViewModel() {
    dispose();
}

QCoro::Task<void> NotificationSettingsViewModel::load() {
    const auto self = vexo::weak(this);
    _loading = true;
    _failure = nullptr;
    notifyListeners();
    // A local share keeps the account alive across the waits, and the second call can use it even
    // if the model, and with it _account, is gone.
    const std::shared_ptr<SettingsAccount> account = _account;
    std::exception_ptr failure;
    // Empty means not read, which is different from a value of false.
    std::optional<bool> doNotDisturb;
    std::optional<bool> pushEnabled;
    try {
        const std::optional<QString> stored =
            co_await account->preference(kCategory, kDoNotDisturbKey);
        // A missing preference or any text other than "true" counts as off.
        doNotDisturb = stored == QStringLiteral("true");
        pushEnabled = co_await account->pushEnabled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // What was read before a failure stays.
    if (doNotDisturb) {
        _doNotDisturb = *doNotDisturb;
    }
    if (pushEnabled) {
        _pushEnabled = *pushEnabled;
    }
    _failure = failure;
    _loading = false;
    notifyListeners();
}

void NotificationSettingsViewModel::toggleDoNotDisturb(bool value) {
    const bool previous = _doNotDisturb;
    _doNotDisturb = value;
    notifyListeners();
    vexo::detach(saveDoNotDisturb(value, previous));
}

QCoro::Task<void> NotificationSettingsViewModel::saveDoNotDisturb(bool value, bool previous) {
    const auto self = vexo::weak(this);
    const std::shared_ptr<SettingsAccount> account = _account;
    bool saved = false;
    try {
        co_await account->setPreference(kCategory, kDoNotDisturbKey,
                                        value ? QStringLiteral("true") : QStringLiteral("false"));
        saved = true;
    } catch (...) {
    }
    // After a success the new value is already on show, so nothing is left to do.
    if (saved || !self) {
        co_return;
    }
    _doNotDisturb = previous;
    notifyListeners();
    if (_tell) {
        _tell(&AppLocalizations::couldntSave);
    }
}

} // namespace tovik
