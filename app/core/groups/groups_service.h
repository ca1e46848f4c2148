#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/users/avatar_uploader.h"
#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/group_service.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/auto_map.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class SingleFlight;
}

namespace tovik {

class AccountSession;
class DisbandedGroups;
class GroupMembersService;

// The groups the account belongs to, by gid in list order, kept in memory and in the account
// database and swept from the service with an offset stored under "groups". Screens read the
// held records; changes are announced through the account session's rebuild.
class GroupsService final : public GroupPeer, public vexo::HasWeak {
public:
    using Groups = vexo::AutoMap<std::int64_t, proto::Group>;

    GroupsService(AccountSession& account, GroupMembersService& members,
                  DisbandedGroups& disbanded);
    ~GroupsService() override;
    GroupsService(const GroupsService&) = delete;
    GroupsService& operator=(const GroupsService&) = delete;

    const Groups& groupsById() const { return _groups; }
    const proto::Group* group(std::int64_t gid) const { return _groups.find(gid); }
    bool holds(std::int64_t gid) const { return _groups.containsKey(gid); }
    int sweeps() const { return _sweeps; }
    bool loading() const;

    // Start-up: the stored groups, in the order the database gives them.
    void hydrateFromDb();

    // One sweep at a time; a call during a sweep asks for one more after it. Failures end a
    // sweep quietly.
    QCoro::Task<void> loadGroups();
    // False when the record is older than the held one.
    bool applyGroup(const proto::Group& group) override;
    // Forgets the group here, in its member cache and in the database; notifies nobody.
    void purge(std::int64_t gid);
    // Completes when the group is held, or after a sweep and then a full sweep did not bring it.
    QCoro::Task<void> ensureGroup(std::int64_t gid);

    // The operations below reach the caller with the service's refusal and change nothing then.
    // Null when the service answered without a group.
    QCoro::Task<std::optional<proto::Group>> createGroup(QString name,
                                                         std::vector<std::int64_t> memberUids);
    // Screens send one field: the name, a flag, or the avatar (through `updateAvatar`).
    QCoro::Task<std::optional<proto::Group>> updateGroup(proto::UpdateGroupReq request);
    QCoro::Task<std::optional<proto::Group>> updateAvatar(std::int64_t gid, QByteArray image);
    void setAvatarUploader(AvatarUploader uploader) { _avatarUploader = std::move(uploader); }
    QCoro::Task<void> leaveGroup(std::int64_t gid);
    QCoro::Task<void> dismissGroup(std::int64_t gid);

    // What the dialogs and the notification dispatch ask of the groups, their member lists and
    // the disbanded ones.
    bool holdsGroup(std::int64_t gid) const override { return holds(gid); }
    void fetchGroup(std::int64_t gid) override;
    void purgeGroup(std::int64_t gid) override { purge(gid); }
    void tearDownDisbandedGroup(std::int64_t gid) override;
    bool isDisbanded(std::int64_t gid) const override;
    void applyMemberDelta(std::int64_t gid, const proto::GroupMember& member) override;

private:
    QCoro::Task<void> run();
    QCoro::Task<void> sweep();

    AccountSession& _account;
    GroupMembersService& _members;
    DisbandedGroups& _disbanded;
    Groups _groups;
    std::unique_ptr<vexo::SingleFlight> _flight;
    bool _rerun = false;
    bool _forceFull = false;
    int _sweeps = 0;
    AvatarUploader _avatarUploader;
};

} // namespace tovik
