/*
 * Declares the texts of the settings pages as const methods returning QString by value, so callers
 * own what they get. The class derives virtually from TextsLanguage and has no fields, which lets
 * a catalogue combine it with other text areas and still answer languageCode() once for all of
 * them. It stays abstract until a catalogue defines that method.
 */
#pragma once

#include "app/l10n/texts/texts_language.h"

#include <cstdint>

namespace tovik {

// Settings: the panel, devices, profile, appearance, notifications, security and about.
class SettingsTexts : public virtual TextsLanguage {
public:
    // Settings: the panel, devices, profile, appearance, notifications, security and about.
    QString settingsTitle() const;
    QString idLine(std::int64_t uid) const;
    QString unknownName() const;
    QString notificationsTitle() const;
    QString deviceManagementTitle() const;
    QString accountSecurityTitle() const;
    QString appearanceTitle() const;
    QString chatFoldersTitle() const;
    QString languageTitle() const;
    QString aboutTitle() const;
    QString lightAppearance() const;
    QString darkAppearance() const;
    // The name goes into the question unchanged, quotes being added around it.
    QString logOutDeviceQuestion(const QString& deviceName) const;
    QString editProfileTitle() const;
    QString nicknameLabel() const;
    QString signatureLabel() const;
    QString messageTextSizeTitle() const;
    QString previewTitle() const;
    QString previewPeerText() const;
    QString previewOwnText() const;
    QString pushNotificationsTitle() const;
    QString pushEnabledText() const;
    QString pushDisabledText() const;
    QString doNotDisturbTitle() const;
    QString doNotDisturbSubtitle() const;
};

} // namespace tovik
