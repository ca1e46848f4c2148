#pragma once

#include "app/pages/settings/settings_account.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The screens the settings panel opens beside itself on wide windows (or over itself otherwise).
enum class SettingsDetail { profile, notifications, devices, security, appearance, folders, about };

// The settings panel without its widgets: the header's account, the rows' live values, and
// which screen a row opens. Opening the screen that is shown already does nothing.
class SettingsPanelViewModel final : public vexo::Emitter {
public:
    using Open = std::function<void(SettingsDetail)>;

    SettingsPanelViewModel(std::shared_ptr<SettingsAccount> account,
                           std::shared_ptr<DeviceLook> look, Open open);
    ~SettingsPanelViewModel() override;

    // "English" for "en", "中文" for "zh", any other code as it is.
    static QString languageName(const QString& code);

    std::optional<proto::User> user() const { return _account->user(); }
    bool official() const { return _account->official(); }
    std::optional<int> folderCount() const { return _account->folderCount(); }
    Brightness brightness() const { return _look->brightness(); }
    QString languageName() const { return languageName(_look->languageCode()); }

    // The screen shown beside the panel now, as the home screen tells it.
    void setShown(std::optional<SettingsDetail> shown);
    std::optional<SettingsDetail> shown() const { return _shown; }
    // Whether the row of `detail` is marked: only on wide windows, never the profile header.
    bool selected(SettingsDetail detail, bool wide) const;
    void open(SettingsDetail detail);

private:
    std::shared_ptr<SettingsAccount> _account;
    std::shared_ptr<DeviceLook> _look;
    Open _open;
    std::optional<SettingsDetail> _shown;
};

} // namespace tovik
