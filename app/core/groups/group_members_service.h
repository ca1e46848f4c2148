#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tovik {

class AccountSession;
class UserService;

// The member lists of the groups the account looks at, loaded per group on first use from the
// account database and from the service (with a stored offset per group). A group's list is one
// shared object that later changes update in place, so whoever holds it sees them.
class GroupMembersService : public vexo::HasWeak {
public:
    using Members = std::vector<proto::GroupMember>;
    using MembersPtr = std::shared_ptr<Members>;
    // The held group of a gid, or null.
    using GroupLookup = std::function<const proto::Group*(std::int64_t gid)>;

    GroupMembersService(AccountSession& account, UserService& users, GroupLookup groups);

    // The list to show, swept from the service when the cache cannot answer; the members'
    // profiles are refreshed afterwards. A refusal of the service (403 for a group whose
    // members are hidden) reaches the caller, who then `forget`s the group.
    QCoro::Task<MembersPtr> list(std::int64_t gid);
    // The cached list, else the stored rows (cached only when there are any). Never asks the
    // service.
    MembersPtr cached(std::int64_t gid);
    // Applies one member record to the cached list of the gid, if one is cached.
    void applyDelta(std::int64_t gid, const proto::GroupMember& member);
    // Drops the cached list; the stored rows and offset stay.
    void invalidate(std::int64_t gid);
    // Drops the cached list, the stored rows and the offset.
    void forget(std::int64_t gid);

private:
    QCoro::Task<MembersPtr> sweep(std::int64_t gid, std::int64_t offset);
    bool selfIsAdmin(const proto::Group& group);

    AccountSession& _account;
    UserService& _users;
    GroupLookup _groups;
    std::map<std::int64_t, MembersPtr> _membersByGid;
};

} // namespace tovik
