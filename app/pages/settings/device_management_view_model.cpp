/*
 * Loads the account's sessions, words them for the rows and ends one when the user agrees. load()
 * and confirmKick() are coroutines that may resume after the model is gone, so each takes a weak
 * handle first and checks it before it touches a member again. The list changes only after the
 * account's call has succeeded, and listeners are told afterwards.
 */
#include "app/pages/settings/device_management_view_model.h"

namespace tovik {

QString DeviceRowText::name(const proto::DeviceInfo& device, const AppLocalizations& texts) {
    return device.deviceModel().isEmpty() ? texts.unknownName() : device.deviceModel();
}

QString DeviceRowText::subtitle(const proto::DeviceInfo& device) {
    QStringList parts;
    if (!device.deviceSystem().isEmpty()) {
        parts << device.deviceSystem();
    }
    if (!device.appVersion().isEmpty()) {
        parts << QStringLiteral("v") + device.appVersion();
    }
    return parts.join(QStringLiteral(" • "));
}

// Looks for parts of the name without regard to case, and the first match wins: a name with both
// "android" and "linux" gets the Android icon.
IconGlyph DeviceRowText::icon(const QString& name) {
    const QString lower = name.toLower();
    const auto has = [&lower](const char* part) { return lower.contains(QLatin1String(part)); };
    if (has("iphone") || has("ios")) {
        return DesignIcons::deviceIphone;
    }
    if (has("ipad")) {
        return DesignIcons::deviceIpad;
    }
    if (has("android")) {
        return DesignIcons::deviceAndroid;
    }
    if (has("macos") || has("mac")) {
        return DesignIcons::deviceMac;
    }
    if (has("windows")) {
        return DesignIcons::deviceWindows;
    }
    if (has("linux")) {
        return DesignIcons::deviceLinux;
    }
    return DesignIcons::devices;
}

QString DeviceRowText::kickQuestion(const QString& name, const AppLocalizations& texts) {
    return texts.logOutDeviceQuestion(name);
}

DeviceManagementViewModel::DeviceManagementViewModel(std::shared_ptr<SettingsAccount> account,
                                                     Confirm confirm, Tell tell)
    : _account(std::move(account)), _confirm(std::move(confirm)), _tell(std::move(tell)) {}

DeviceManagementViewModel::~DeviceManagementViewModel() = default;

// Sessions without device info are left out, as a row would have nothing to show. A failed load
// keeps the previous list and only sets the failure.
QCoro::Task<void> DeviceManagementViewModel::load() {
    const auto self = vexo::weak(this);
    _loading = true;
    _failure = nullptr;
    notifyListeners();
    std::vector<proto::ListSessionsRespSession> shown;
    std::exception_ptr failure;
    try {
        for (auto& session : co_await _account->listSessions()) {
            if (session.hasDeviceInfo()) {
                shown.push_back(std::move(session));
            }
        }
    } catch (...) {
        // Kept in a local first, because the model may have gone during the wait and `_failure`
        // with it.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        _failure = failure;
    } else {
        _sessions = std::move(shown);
    }
    _loading = false;
    notifyListeners();
}

QCoro::Task<void> DeviceManagementViewModel::confirmKick(std::size_t index) {
    const auto self = vexo::weak(this);
    if (index >= _sessions.size()) {
        co_return;
    }
    // Copied before the question: the list can be reloaded while the dialog is open, and `index`
    // could then mean another session.
    const QString sessionId = _sessions[index].sessionId();
    const bool confirmed = _confirm ? co_await _confirm(_sessions[index].deviceInfo()) : false;
    if (!self || !confirmed) {
        co_return;
    }
    // The account may be gone by now; keep what ending this device's session needs.
    const std::shared_ptr<SettingsAccount> account = _account;
    const bool ownSession = account->ownSessionId() == sessionId;
    bool ended = false;
    try {
        co_await account->terminateSession(sessionId);
        ended = true;
    } catch (...) {
    }
    // Comes before the check of `self` on purpose: once this device's own session has ended, the
    // local sign-out must follow even if the screen has closed.
    if (ended && ownSession) {
        co_await account->logoutHere();
    }
    if (!self) {
        co_return;
    }
    if (!ended) {
        if (_tell) {
            _tell(&AppLocalizations::couldntSave);
        }
        co_return;
    }
    // Removes by id, since positions may have shifted during the waits.
    std::erase_if(_sessions, [&sessionId](const proto::ListSessionsRespSession& session) {
        return session.sessionId() == sessionId;
    });
    notifyListeners();
}

} // namespace tovik
