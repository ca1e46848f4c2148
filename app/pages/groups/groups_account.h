#pragma once

#include "app/l10n/app_localizations.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/group_service.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tovik {

// A picture chosen for a group's avatar that cannot be used (larger than a group avatar may
// start from).
class GroupAvatarRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the group screens read of one signed-in account and ask of it. An instance is bound to
// the account that was current when it was made: after a logout `current` turns false and the
// screens built for it show nothing. The application answers it from the account graph, tests
// from a fake.
class GroupsAccount {
public:
    using Members = std::vector<proto::GroupMember>;

    virtual ~GroupsAccount() = default;

    // Notifies whenever the account rebuilds.
    virtual vexo::Emitter& changes() = 0;
    virtual bool current() const = 0;
    // 0 while nobody is signed in.
    virtual std::int64_t selfUid() const = 0;
    // Whether the signed-in user is a staff account (an admin user).
    virtual bool staff() const = 0;
    virtual int catchUps() const = 0;

    // The group as the account's group map holds it, or null.
    virtual const proto::Group* group(std::int64_t gid) const = 0;
    virtual const proto::User* knownUser(std::int64_t uid) const = 0;
    // The contacts' users in the contact map's order.
    virtual std::vector<proto::User> contacts() const = 0;
    // The first listed dialog of the group, if any.
    virtual std::optional<QString> groupDialogId(std::int64_t gid) const = 0;

    virtual Members cachedMembers(std::int64_t gid) = 0;
    // The viewer's role among the members stored on this device.
    virtual std::optional<proto::GroupMemberRole> storedRole(std::int64_t gid) = 0;
    virtual QCoro::Task<Members> listMembers(std::int64_t gid) = 0;
    virtual void forgetMembers(std::int64_t gid) = 0;

    // Null when the service answered without a group; the account's dialogs and groups are
    // reloaded before a created group comes back.
    virtual QCoro::Task<std::optional<proto::Group>>
    createGroup(QString name, std::vector<std::int64_t> uids) = 0;
    virtual QCoro::Task<std::optional<proto::Group>> updateGroup(proto::UpdateGroupReq request) = 0;
    virtual QCoro::Task<void> updateAvatar(std::int64_t gid, QByteArray image) = 0;
    // Both forget the group once the service agreed.
    virtual QCoro::Task<void> leaveGroup(std::int64_t gid) = 0;
    virtual QCoro::Task<void> dismissGroup(std::int64_t gid) = 0;
    // Removes the dialog and its state.
    virtual void dropDialog(const QString& dialogId) = 0;
    // Notifies the account's listeners.
    virtual void rebuild() = 0;

    virtual QCoro::Task<void> setMemberRole(std::int64_t gid, std::int64_t uid,
                                            proto::GroupMemberRole role) = 0;
    virtual QCoro::Task<void> removeMembers(std::int64_t gid, std::vector<std::int64_t> uids) = 0;
    virtual QCoro::Task<void> addMembers(std::int64_t gid, std::vector<std::int64_t> uids) = 0;
};

// What the group screens reach outside themselves. The application shell makes one (see
// app/shell/people_pages_wiring); the gallery and the tests make their own.
struct GroupsContext {
    using Push = std::function<vexo::ScreenResult(vexo::ScreenPtr)>;
    using Tell = std::function<void(QString (AppLocalizations::*)() const)>;

    // A view of the account that is current now; each screen keeps the one it was built with.
    std::function<std::shared_ptr<GroupsAccount>()> account;
    Push push;
    // Shows a toast, worded in the language current when it shows.
    Tell tell;
    // Opens the chat of a dialog ("/c/{dialogId}").
    std::function<void(const QString& dialogId)> openChat;
    // Closes the open chat screens of a dialog.
    std::function<void(const QString& dialogId)> closeChat;
    // Opens another user's profile ("/u/{uid}").
    std::function<void(std::int64_t uid)> openProfile;
    // Lets the user choose a picture for the group and frame it: its bytes, or nothing when
    // cancelled. As the framing page closes the picture flies to `landing` (global coordinates;
    // none: it does not fly). Throws `GroupAvatarRefused` for a picture that cannot be used.
    std::function<QCoro::Task<std::optional<QByteArray>>(
        std::function<std::optional<QRectF>()> landing)>
        pickAvatar;
    // Puts plain text on the clipboard.
    std::function<void(const QString&)> copyText;
    // What an error panel's retry awaits first after a time-out or an unreachable service.
    std::function<QCoro::Task<void>()> reconnect;
};

} // namespace tovik
