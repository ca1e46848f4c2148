#pragma once

#include "app/core/design/theme_controller.h"
#include "shared/proto/messages/account_service.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tovik {

// What the compose step of a new avatar tells the profile editor.
struct AvatarComposeHooks {
    // Where the confirmed picture flies as the compose page closes, in global coordinates;
    // none: it does not fly.
    std::function<std::optional<QRectF>()> landing;
    // The user confirmed the picture; its bytes follow once it is made.
    std::function<void()> confirmed;
};

// What the settings view models read of one signed-in account and ask of it. An instance is
// bound to the account that was current when it was made: after a logout `current` turns false
// and the screens built for it show nothing. The application answers it from the account
// graph, tests from a fake.
class SettingsAccount {
public:
    virtual ~SettingsAccount() = default;

    // Notifies after anything read below may have changed.
    virtual vexo::Emitter& changes() = 0;
    virtual bool current() const = 0;
    virtual std::optional<proto::User> user() const = 0;
    // Whether the signed-in user is a staff account.
    virtual bool official() const = 0;
    // The number of chat folders once they have loaded; nothing before.
    virtual std::optional<int> folderCount() const = 0;

    virtual QCoro::Task<std::vector<proto::ListSessionsRespSession>> listSessions() = 0;
    virtual QCoro::Task<void> terminateSession(QString sessionId) = 0;
    // The id of the session this device signed in with, when the service told it.
    virtual std::optional<QString> ownSessionId() const = 0;
    // Signs out here without asking the service to end the session (it already ended).
    virtual QCoro::Task<void> logoutHere() = 0;

    virtual QCoro::Task<void> updateNickname(QString nickname) = 0;
    virtual QCoro::Task<void> updateBio(QString bio) = 0;
    // Lets the user choose and frame a new avatar (the media picker, then the compose page over
    // it): its PNG bytes, or none when the user gave up. On confirming, `hooks.confirmed` runs at
    // once (the bytes follow) and the picture flies to `hooks.landing`. Throws for a picture that
    // cannot be used.
    virtual QCoro::Task<std::optional<QByteArray>> chooseAvatar(AvatarComposeHooks) {
        throw std::logic_error("SettingsAccount: choosing an avatar is not offered here");
    }
    // Uploads the bytes of a picture file as the signed-in user's new avatar.
    virtual QCoro::Task<void> updateAvatar(QByteArray) {
        throw std::logic_error("SettingsAccount: changing the avatar is not offered here");
    }

    // A shared preference of the account; nothing when it is missing or deleted.
    virtual QCoro::Task<std::optional<QString>> preference(QString category, QString key) = 0;
    virtual QCoro::Task<void> setPreference(QString category, QString key, QString value) = 0;
    // Whether the system delivers pushes while the app is closed.
    virtual QCoro::Task<bool> pushEnabled() = 0;
};

// The device-wide look the user picks in the settings: light or dark, the message text size and
// the interface language. Each choice applies at once and is saved on the device.
class DeviceLook {
public:
    virtual ~DeviceLook() = default;

    // Notifies after any of the three changed.
    virtual vexo::Emitter& changes() = 0;
    virtual Brightness brightness() const = 0;
    virtual void setBrightness(Brightness brightness) = 0;
    virtual int messageTextSize() const = 0;
    virtual void setMessageTextSize(int size) = 0;
    // "en" or "zh".
    virtual QString languageCode() const = 0;
    virtual void setLanguage(const QString& languageCode) = 0;
};

} // namespace tovik
