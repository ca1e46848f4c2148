/*
 * Answers from the preferences held in memory without asking the service, so the switch reads as
 * off until its record is held.
 */
#include "app/core/prefs/notification_prefs.h"

#include "app/core/prefs/preferences_service.h"

namespace tovik {

bool doNotDisturbOn(const PreferencesService& preferences) {
    const proto::SharedPreference* held =
        preferences.held(kNotificationPrefsCategory, kDoNotDisturbKey);
    return held && !held->deleted() && held->value() == QStringLiteral("true");
}

} // namespace tovik
