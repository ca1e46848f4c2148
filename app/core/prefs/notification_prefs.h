#pragma once

#include <QString>

namespace tovik {

class PreferencesService;

// The account's do-not-disturb switch: a shared preference, so that every device of the user
// follows it. The notification settings page writes it; the message notifier reads it.
inline const QString kNotificationPrefsCategory = QStringLiteral("notifications");
inline const QString kDoNotDisturbKey = QStringLiteral("dnd");

// True exactly when the held value is the text "true"; a missing or deleted one reads as off.
bool doNotDisturbOn(const PreferencesService& preferences);

} // namespace tovik
