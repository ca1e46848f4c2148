/*
 * Holds group member lists in memory and brings them and the local database up to date from the
 * service. list answers from the held list when it is newer than the group's last member change,
 * and otherwise runs sweep, which pages through the service from the stored offset. The rows of a
 * page go through applyDelta into memory and into the database, and the offset is stored after
 * them. Lists are shared pointers, so a caller sees later changes to the one it holds until
 * invalidate or forget detaches it.
 */
#include "app/core/groups/group_members_service.h"

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/net/client.h"
#include "shared/proto/messages/group_service.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace tovik {

GroupMembersService::GroupMembersService(AccountSession& account, UserService& users,
                                         GroupLookup groups)
    : _account(account), _users(users), _groups(std::move(groups)) {}

GroupMembersService::MembersPtr GroupMembersService::cached(std::int64_t gid) {
    if (const auto held = _membersByGid.find(gid); held != _membersByGid.end()) {
        return held->second;
    }
    auto stored = std::make_shared<Members>(_account.db().getGroupMembers(gid));
    if (!stored->empty()) {
        _membersByGid.emplace(gid, stored);
    }
    return stored;
}

QCoro::Task<GroupMembersService::MembersPtr> GroupMembersService::list(std::int64_t gid) {
    const auto self = vexo::weak(this);
    if (!_membersByGid.contains(gid)) {
        // Loads stored members into the map first, so that a sweep from a stored offset applies
        // its changes to them and not to an empty list.
        cached(gid);
    }
    const proto::Group* group = _groups ? _groups(gid) : nullptr;
    const std::int64_t offset =
        _account.db().getSyncOffset(db::LocalDb::memberSyncKey(gid)).value_or(0);
    bool fromCache = false;
    // Without a stored offset, or when the group hides its members and the user is no admin, the
    // list is swept. Otherwise the held list is used only if the group's last member change is
    // older than the offset: 100 against 150 uses it, 150 against 150 sweeps.
    if (group && !(group->hideMembers() && !selfIsAdmin(*group)) && offset != 0) {
        fromCache = group->memberUpdated() < offset && !cached(gid)->empty();
    }
    MembersPtr members;
    if (fromCache) {
        members = cached(gid);
    } else {
        auto sweeping = sweep(gid, offset);
        members = co_await std::move(sweeping);
        if (!self) {
            co_return members;
        }
    }
    std::vector<std::int64_t> uids;
    for (const auto& member : *members) {
        uids.push_back(member.uid());
    }
    auto refreshing = _users.refresh(std::move(uids));
    co_await std::move(refreshing);
    co_return members;
}

QCoro::Task<GroupMembersService::MembersPtr> GroupMembersService::sweep(std::int64_t gid,
                                                                        std::int64_t offset) {
    const auto self = vexo::weak(this);
    MembersPtr& slot = _membersByGid[gid];
    if (!slot) {
        slot = std::make_shared<Members>();
    }
    // This copy keeps the list alive if invalidate or forget erases the entry during a wait; the
    // reference `slot` would dangle then and is not used past here.
    MembersPtr members = slot;
    const bool full = offset == 0;
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> live;
    for (;;) {
        proto::ListGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(gid));
        request.setOffset(offset);
        auto listing = _account.client().listGroupMembers(request);
        const proto::ListGroupMembersResp page = co_await std::move(listing);
        if (!self || _account.gone()) {
            co_return members;
        }
        auto& db = _account.db();
        for (const auto& member : page.members()) {
            if (seen.insert(member.uid()).second && !member.deleted()) {
                live.push_back(member.uid());
            }
            applyDelta(gid, member);
            if (member.deleted()) {
                db.deleteGroupMembers(gid, {member.uid()});
            } else {
                db.upsertGroupMembers(gid, {member});
            }
        }
        offset = page.offset();
        db.putSyncOffset(db::LocalDb::memberSyncKey(gid), offset);
        if (!page.hasRemaining()) {
            break;
        }
    }
    // A sweep from 0 also removes members the service did not list. Those with a time at or after
    // the final offset stay: at offset 500 an unlisted member from 400 goes, one from 500 is kept.
    if (full) {
        std::erase_if(*members, [&](const proto::GroupMember& m) {
            return !seen.contains(m.uid()) && m.lastUpdated() < offset;
        });
        // The listed members first, in the order the service listed them; the others after.
        std::vector<std::int64_t> order;
        // Joining by uid keeps one record for each, the last one held. Service order 3, 1 with
        // held 1, 2, 3 gives 3, 1, 2.
        std::unordered_map<std::int64_t, proto::GroupMember> byUid;
        for (const auto& member : *members) {
            if (byUid.insert_or_assign(member.uid(), member).second) {
                order.push_back(member.uid());
            }
        }
        members->clear();
        for (const auto uid : live) {
            if (const auto found = byUid.find(uid); found != byUid.end()) {
                members->push_back(std::move(found->second));
                byUid.erase(found);
            }
        }
        for (const auto uid : order) {
            if (const auto found = byUid.find(uid); found != byUid.end()) {
                members->push_back(std::move(found->second));
            }
        }
        std::vector<std::int64_t> kept;
        for (const auto& member : *members) {
            kept.push_back(member.uid());
        }
        _account.db().reconcileGroupMembers(gid, kept, offset);
    }
    co_return members;
}

void GroupMembersService::applyDelta(std::int64_t gid, const proto::GroupMember& member) {
    const auto held = _membersByGid.find(gid);
    if (held == _membersByGid.end()) {
        // Without a held list nothing is created, since a list made of one change would pass for
        // the whole group.
        return;
    }
    Members& members = *held->second;
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const auto& m) { return m.uid() == member.uid(); });
    // An older change must not overwrite a newer one: against a held time of 200, 150 is ignored
    // and 200 is applied.
    if (found != members.end() && member.lastUpdated() < found->lastUpdated()) {
        return;
    }
    if (member.deleted()) {
        if (found != members.end()) {
            members.erase(found);
        }
    } else if (found != members.end()) {
        *found = member;
    } else {
        members.push_back(member);
    }
}

// Clears memory only: the next cached call reads the stored rows back.
void GroupMembersService::invalidate(std::int64_t gid) {
    _membersByGid.erase(gid);
}

void GroupMembersService::forget(std::int64_t gid) {
    _membersByGid.erase(gid);
    _account.db().clearGroupMembers(gid);
}

bool GroupMembersService::selfIsAdmin(const proto::Group& group) {
    const auto& own = _account.auth().user();
    const std::int64_t uid = own ? own->uid() : 0;
    if (uid == group.ownerUid()) {
        return true;
    }
    // The role comes from the held or stored members, so with none of those only the owner passes.
    const MembersPtr members = cached(group.gid());
    const auto found = std::find_if(members->begin(), members->end(),
                                    [uid](const auto& m) { return m.uid() == uid; });
    return found != members->end() && (found->role() == proto::GroupMemberRole::admin ||
                                       found->role() == proto::GroupMemberRole::owner);
}

} // namespace tovik
