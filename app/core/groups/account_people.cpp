/*
 * Answers lookups of groups and users from the account's services, and builds dialog titles and an
 * unread count from records. A missing service gives null, the same answer as an unknown id, so
 * dialogTitle needs a single fallback for both.
 */
#include "app/core/groups/account_people.h"

#include "app/core/groups/groups_service.h"
#include "app/core/session/account_session.h"
#include "app/core/users/user_service.h"

#include <algorithm>

namespace tovik {

AccountPeople AccountPeople::of(const AccountSession& graph) {
    return AccountPeople(graph.services().find<UserService>(),
                         graph.services().find<GroupsService>());
}

const proto::Group* AccountPeople::knownGroup(std::int64_t gid) const {
    return _groups ? _groups->group(gid) : nullptr;
}

const proto::User* AccountPeople::knownUser(std::int64_t uid) const {
    return _users ? _users->user(uid) : nullptr;
}

QString dialogTitle(const proto::KnownPeople& people, const proto::Dialog& dialog) {
    if (proto::isGroup(dialog)) {
        // avatarId is dereferenced unchecked, here and for the peer below, which relies on isGroup
        // or isP2p having implied an id.
        const std::int64_t gid = *proto::avatarId(dialog);
        if (const proto::Group* group = people.knownGroup(gid)) {
            return group->name();
        }
        return QStringLiteral("Group ") + QString::number(gid);
    }
    if (proto::isP2p(dialog)) {
        const std::int64_t uid = *proto::avatarId(dialog);
        return proto::displayName(people.knownUser(uid), uid);
    }
    return dialog.dialogId();
}

int unreadDialogsCount(const std::vector<std::shared_ptr<proto::Dialog>>& dialogs) {
    return static_cast<int>(std::count_if(dialogs.begin(), dialogs.end(), [](const auto& dialog) {
        // Null entries are skipped rather than counted.
        return dialog && dialog->unreadCount() > 0;
    }));
}

} // namespace tovik
