#pragma once

#include "app/core/records/record_extensions.h"
#include "shared/proto/messages/common_data.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class AccountSession;
class GroupsService;
class UserService;

// The groups and users the account holds in memory, as the record helpers look them up.
class AccountPeople final : public proto::KnownPeople {
public:
    // Either service may be missing (a graph not bound yet): then nobody is known.
    AccountPeople(const UserService* users, const GroupsService* groups)
        : _users(users), _groups(groups) {}
    // The services of `graph`'s bag.
    static AccountPeople of(const AccountSession& graph);

    const proto::Group* knownGroup(std::int64_t gid) const override;
    const proto::User* knownUser(std::int64_t uid) const override;

private:
    const UserService* _users;
    const GroupsService* _groups;
};

// The title of a dialog: a group's name ("Group <gid>" while the group is not known), the
// peer's display name, else the dialog id.
QString dialogTitle(const proto::KnownPeople& people, const proto::Dialog& dialog);

// How many of `dialogs` have unread messages.
int unreadDialogsCount(const std::vector<std::shared_ptr<proto::Dialog>>& dialogs);

} // namespace tovik
