#pragma once

#include "app/pages/groups/create_group_view_model.h"
#include "app/pages/groups/group_detail_view_model.h"
#include "app/pages/groups/group_rights.h"
#include "app/pages/groups/group_roster.h"
#include "app/pages/groups/groups_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace tovik {

// The member screen of one group without its widgets: the list by the roster's rules, who may
// be acted on, and the role changes and removals with a fresh list after each.
class GroupMembersViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    GroupMembersViewModel(std::shared_ptr<GroupsAccount> account, std::int64_t gid,
                          GroupsContext::Tell tell);
    ~GroupMembersViewModel() override;

    bool shown() const { return _account->current(); }
    GroupsAccount& account() const { return *_account; }
    std::int64_t gid() const { return _gid; }
    GroupRoster& roster() { return _roster; }
    const GroupRoster& roster() const { return _roster; }
    GroupViewer viewer() const { return _roster.viewer(); }
    bool isAdmin() const { return viewerIsAdmin(viewer()); }
    std::optional<bool> membersHidden() const { return membersHiddenFrom(viewer()); }
    bool placeholder() const;
    std::vector<GroupMemberShown> rows() const;
    bool canManage(const GroupMemberShown& member) const;
    std::vector<GroupMemberAction> actionsFor(const GroupMemberShown& member) const;
    std::set<std::int64_t> memberUids() const;

    QCoro::Task<void> setRole(std::int64_t uid, proto::GroupMemberRole role);
    // After the question was answered yes.
    QCoro::Task<void> remove(std::int64_t uid);
    // After members were added: the fresh list.
    QCoro::Task<void> refreshAfterAdding();

private:
    QCoro::Task<void> refreshList();

    std::shared_ptr<GroupsAccount> _account;
    std::int64_t _gid;
    GroupsContext::Tell _tell;
    GroupRoster _roster;
};

// Picks contacts who are not members yet and adds them.
class AddMembersViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    // `close` gets whether members were added.
    AddMembersViewModel(std::shared_ptr<GroupsAccount> account, std::int64_t gid,
                        std::set<std::int64_t> existing, std::function<void(bool)> close,
                        GroupsContext::Tell tell);
    ~AddMembersViewModel() override;

    bool shown() const { return _account->current(); }
    std::vector<proto::User> candidates() const;
    std::vector<proto::User> visibleCandidates() const;
    const std::vector<std::int64_t>& selected() const { return _choice.selected(); }
    bool isSelected(std::int64_t uid) const { return _choice.isSelected(uid); }
    bool busy() const { return _busy; }

    void toggle(std::int64_t uid);
    void setQuery(const QString& text);
    QCoro::Task<void> add();

private:
    std::shared_ptr<GroupsAccount> _account;
    std::int64_t _gid;
    std::set<std::int64_t> _existing;
    std::function<void(bool)> _close;
    GroupsContext::Tell _tell;
    ContactChoice _choice;
    bool _busy = false;
};

} // namespace tovik
