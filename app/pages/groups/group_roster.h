#pragma once

#include "app/pages/groups/group_rights.h"
#include "app/pages/groups/groups_account.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// What the roster reads and asks of the account for one group.
struct GroupRosterSource {
    using Members = std::vector<proto::GroupMember>;

    // The group as the account's group map holds it now, or null.
    std::function<const proto::Group*()> group;
    std::function<std::int64_t()> selfUid;
    // The account's catch-up count: it moves after each reconnect's catch-up.
    std::function<int()> catchUps;
    // The cached members (memory, else the stored rows); never asks the service.
    std::function<Members()> cached;
    // The viewer's stored role, when the viewer has a stored member row.
    std::function<std::optional<proto::GroupMemberRole>()> storedRole;
    // The list from the service (a refusal reaches the caller).
    std::function<QCoro::Task<Members>()> list;
    // Drops the stored and cached members of the group.
    std::function<void()> forget;
};

// The roster source of `gid` answered by `account` (which outlives the roster).
GroupRosterSource groupRosterSource(GroupsAccount& account, std::int64_t gid);

// The member list of one group as the group screens know it, and when they load it. A load runs
// at start, after each account notification that moved the group's member stamp, on retry and
// when asked; loads never overlap: one asked for while another runs for a different stamp runs
// once after it, so a busy account never sends a request per notification.
class GroupRoster final : public vexo::Emitter, public vexo::HasWeak {
public:
    using Members = GroupRosterSource::Members;

    // `fallback` is the group to read while the map holds none (the group a page was opened
    // with); without it a missing group counts as not hiding its members.
    GroupRoster(GroupRosterSource source, std::optional<proto::Group> fallback);
    ~GroupRoster() override;

    const Members& members() const { return _members; }
    RosterAccess access() const { return _access; }
    std::exception_ptr failure() const { return _failure; }
    bool loading() const { return _loading; }
    // The live group, else the fallback; null for neither.
    const proto::Group* group() const;
    GroupViewer viewer() const;
    // The member stamp the last completed load started from.
    std::int64_t loadedStamp() const { return _loadedStamp; }
    int loadsStarted() const { return _loadsStarted; }

    // Starts a load, or asks for one more after the running one.
    void load();
    // Awaits a load (the one it starts, or the running one and the one after it).
    QCoro::Task<void> reload();
    // A fresh list after the viewer changed it (a role, a removal, an addition); the state
    // stays.
    void replaceMembers(Members members);
    // Run whenever the account notifies.
    void onSession();
    // The screen was popped: results still land, but nobody is told.
    void setPopped() { _popped = true; }

private:
    QCoro::Task<void> run();
    QCoro::Task<void> loadOnce();
    std::int64_t memberStamp() const;

    GroupRosterSource _source;
    std::optional<proto::Group> _fallback;
    Members _members;
    RosterAccess _access = RosterAccess::unknown;
    std::exception_ptr _failure;
    bool _loading = false;
    bool _popped = false;
    bool _running = false;
    bool _rerun = false;
    std::int64_t _runningStamp = 0;
    std::int64_t _loadedStamp = 0;
    int _loadedCatchUp = 0;
    int _loadsStarted = 0;
    vexo::Promise<void> _idle;
};

} // namespace tovik
