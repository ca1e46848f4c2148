/*
 * Passes changes of the account and the look on to its listeners, and decides whether a row is
 * marked or a tap opens anything. It stores only the shown detail; the other values are read from
 * their sources on each call.
 */
#include "app/pages/settings/settings_panel_view_model.h"

namespace tovik {

SettingsPanelViewModel::SettingsPanelViewModel(std::shared_ptr<SettingsAccount> account,
                                               std::shared_ptr<DeviceLook> look, Open open)
    : _account(std::move(account)), _look(std::move(look)), _open(std::move(open)) {
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
    addDispose(vexo::subscribe(_look->changes(), [this] { notifyListeners(); }));
}

SettingsPanelViewModel::~SettingsPanelViewModel() {
    // Both subscriptions capture this, so they are ended before the members go.
    dispose();
}

QString SettingsPanelViewModel::languageName(const QString& code) {
    if (code == QLatin1String("en")) {
        return QStringLiteral("English");
    }
    if (code == QLatin1String("zh")) {
        return QStringLiteral("中文");
    }
    return code;
}

void SettingsPanelViewModel::setShown(std::optional<SettingsDetail> shown) {
    // Setting the same detail again notifies nobody.
    if (_shown != shown) {
        _shown = shown;
        notifyListeners();
    }
}

bool SettingsPanelViewModel::selected(SettingsDetail detail, bool wide) const {
    // An empty _shown equals no detail, so nothing is marked then.
    return wide && detail != SettingsDetail::profile && _shown == detail;
}

void SettingsPanelViewModel::open(SettingsDetail detail) {
    if (_shown == detail || !_open) {
        return;
    }
    _open(detail);
}

} // namespace tovik
