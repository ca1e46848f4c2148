/*
 * Makes the screen for a settings detail, tells from a screen which detail it is, and supplies the
 * toast callback and the scrolling body for settings pages. Both mappings go by concrete page
 * type, so a new page needs a case in makeSettingsDetail as well as a test in settingsDetailOf.
 * The chat folders screen comes from a callback in the context, so its type is not known here.
 */
#include "app/pages/settings/settings_context.h"

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/settings/appearance_page.h"
#include "app/pages/settings/device_management_page.h"
#include "app/pages/settings/edit_profile_page.h"
#include "app/pages/settings/notification_settings_page.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/theme_palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kSettingsPageInset = 14;

} // namespace

SettingsContext::Tell SettingsContext::tell() const {
    // The callback keeps its own copy of toast, so it goes on working after this context is gone.
    return [toast = toast](QString (AppLocalizations::*text)() const) {
        if (toast) {
            toast((l10n().*text)());
        }
    };
}

vexo::ScreenPtr makeSettingsDetail(SettingsDetail detail, const SettingsContext& context) {
    switch (detail) {
    case SettingsDetail::profile:
        return std::make_shared<EditProfilePage>(context);
    case SettingsDetail::notifications:
        return std::make_shared<NotificationSettingsPage>(context);
    case SettingsDetail::devices:
        return std::make_shared<DeviceManagementPage>(context);
    case SettingsDetail::security:
        return std::make_shared<AccountSecurityPage>(context);
    case SettingsDetail::appearance:
        return std::make_shared<AppearancePage>(context);
    case SettingsDetail::folders:
        // Null when no maker was given, so a caller must test the result before showing it.
        return context.makeChatFolders ? context.makeChatFolders() : nullptr;
    case SettingsDetail::about:
        return std::make_shared<AboutPage>();
    }
    return nullptr;
}

std::optional<SettingsDetail> settingsDetailOf(const vexo::Screen& screen) {
    // typeid on a reference gives the dynamic type, and the match is exact: a class derived from
    // one of these pages yields nullopt.
    const std::type_info& type = typeid(screen);
    if (type == typeid(EditProfilePage)) {
        return SettingsDetail::profile;
    }
    if (type == typeid(NotificationSettingsPage)) {
        return SettingsDetail::notifications;
    }
    if (type == typeid(DeviceManagementPage)) {
        return SettingsDetail::devices;
    }
    if (type == typeid(AccountSecurityPage)) {
        return SettingsDetail::security;
    }
    if (type == typeid(AppearancePage)) {
        return SettingsDetail::appearance;
    }
    if (type == typeid(AboutPage)) {
        return SettingsDetail::about;
    }
    return std::nullopt;
}

PageScrollBody* settingsScrollBody(QWidget* column, int maxWidth) {
    return new PageScrollBody(column, {.maxWidth = maxWidth,
                                       .margins = QMargins(kSettingsPageInset, kSettingsPageInset,
                                                           kSettingsPageInset, 32),
                                       .columnFills = true});
}

} // namespace tovik
