#pragma once

#include "app/l10n/app_localizations.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// What the profile and add-friend screens read of one signed-in account and ask of it; bound
// to the account that was current when it was made (`current` turns false after a logout).
class PeopleAccount {
public:
    virtual ~PeopleAccount() = default;

    virtual vexo::Emitter& changes() = 0;
    virtual bool current() const = 0;
    // 0 while nobody is signed in.
    virtual std::int64_t selfUid() const = 0;
    // Whether the signed-in user is a staff account (an admin user).
    virtual bool staff() const = 0;
    virtual const proto::User* knownUser(std::int64_t uid) const = 0;
    virtual bool isContact(std::int64_t uid) const = 0;

    // The user the service found for a uid or handle, or none.
    virtual QCoro::Task<std::optional<proto::User>> searchUser(QString query) = 0;
    virtual QCoro::Task<void> addContact(std::int64_t uid) = 0;
    // The one-to-one dialog with `uid`, created on the service when there is none: its id.
    virtual QCoro::Task<QString> directDialog(std::int64_t uid) = 0;
};

// What the people screens reach outside themselves. The application shell makes one (see
// app/shell/people_pages_wiring); the gallery and the tests make their own.
struct PeopleContext {
    using Push = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;
    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    std::function<std::shared_ptr<PeopleAccount>()> account;
    Push push;
    Tell tell;
    // Opens the chat of a dialog ("/c/{dialogId}").
    std::function<void(const QString& dialogId)> openChat;
};

} // namespace tovik
