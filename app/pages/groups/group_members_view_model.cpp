/*
 * Holds the logic of two screens: the member list with its role changes and removals, and the
 * picker that adds contacts to the group. Changes to the list are not applied locally; the request
 * goes to the service first and refreshList() then fetches the whole list into the roster. The
 * picker keeps its choice until add() succeeds and then passes true to its close callback. Both
 * models notify listeners when the account changes.
 */
#include "app/pages/groups/group_members_view_model.h"

#include "app/pages/groups/create_group_view_model.h"

#include <algorithm>

namespace tovik {
// Only the gid is known here, so the roster starts without an opening group. The subscriptions are
// in place before load(), so a change it announces is heard.
GroupMembersViewModel::GroupMembersViewModel(std::shared_ptr<GroupsAccount> account,
                                             std::int64_t gid, GroupsContext::Tell tell)
    : _account(std::move(account))
    , _gid(gid)
    , _tell(std::move(tell))
    , _roster(groupRosterSource(*_account, gid), std::nullopt) {
    addDispose(vexo::subscribe(_roster, [this] { notifyListeners(); }));
    addDispose(vexo::subscribe(_account->changes(), [this] {
        _roster.onSession();
        notifyListeners();
    }));
    _roster.load();
}

GroupMembersViewModel::~GroupMembersViewModel() {
    // Called while _roster still exists, because the registered callbacks capture this and use it.
    dispose();
}

bool GroupMembersViewModel::placeholder() const {
    return rosterPlaceholder(viewer(), _roster.members().empty());
}

// Built anew on each call, in roster order, so names and marks reflect the users the account knows
// at that moment.
std::vector<GroupMemberShown> GroupMembersViewModel::rows() const {
    std::vector<GroupMemberShown> rows;
    for (const auto& member : _roster.members()) {
        rows.push_back(groupMemberShown(*_account, member));
    }
    return rows;
}

bool GroupMembersViewModel::canManage(const GroupMemberShown& member) const {
    return canManageMember(viewer(), member.role);
}

std::vector<GroupMemberAction>
GroupMembersViewModel::actionsFor(const GroupMemberShown& member) const {
    // Meant for members that canManage() accepted: only administrator or not is passed on, so an
    // owner's row would count as a non-administrator here.
    return memberSheetActions(member.role == proto::GroupMemberRole::admin, viewer().owner);
}

std::set<std::int64_t> GroupMembersViewModel::memberUids() const {
    std::set<std::int64_t> uids;
    for (const auto& member : _roster.members()) {
        uids.insert(member.uid());
    }
    return uids;
}

// A failed fetch is not caught here and reaches the awaiting caller, and the old list stays. An
// answer that arrives after the model is gone is dropped.
QCoro::Task<void> GroupMembersViewModel::refreshList() {
    const auto self = vexo::weak(this);
    auto members = co_await _account->listMembers(_gid);
    if (self) {
        _roster.replaceMembers(std::move(members));
    }
}

QCoro::Task<void> GroupMembersViewModel::setRole(std::int64_t uid, proto::GroupMemberRole role) {
    const auto self = vexo::weak(this);
    bool failed = false;
    // One try covers both the request and the reload, so failed is set when either throws.
    try {
        co_await _account->setMemberRole(_gid, uid, role);
        // Tested between the two waits, since refreshList() is a call on this model, which may
        // have been destroyed during the first.
        if (self) {
            co_await refreshList();
        }
    } catch (...) {
        failed = true;
    }
    if (self && failed && _tell) {
        _tell(&AppLocalizations::couldntSave);
    }
}

QCoro::Task<void> GroupMembersViewModel::remove(std::int64_t uid) {
    const auto self = vexo::weak(this);
    bool failed = false;
    try {
        std::vector<std::int64_t> uids{uid};
        co_await _account->removeMembers(_gid, std::move(uids));
        if (self) {
            co_await refreshList();
        }
    } catch (...) {
        failed = true;
    }
    // self is tested first, because _tell is a member and must not be read once the model is gone.
    if (self && failed && _tell) {
        _tell(&AppLocalizations::couldntSave);
    }
}

QCoro::Task<void> GroupMembersViewModel::refreshAfterAdding() {
    co_await refreshList();
}

AddMembersViewModel::AddMembersViewModel(std::shared_ptr<GroupsAccount> account, std::int64_t gid,
                                         std::set<std::int64_t> existing,
                                         std::function<void(bool)> close, GroupsContext::Tell tell)
    : _account(std::move(account))
    , _gid(gid)
    , _existing(std::move(existing))
    , _close(std::move(close))
    , _tell(std::move(tell)) {
    addDispose(vexo::subscribe(_account->changes(), [this] { notifyListeners(); }));
}

AddMembersViewModel::~AddMembersViewModel() {
    dispose();
}

// Leaves out those who were members when the picker opened: with contacts 1, 2 and 3 and _existing
// holding 2, the result is 1 and 3.
std::vector<proto::User> AddMembersViewModel::candidates() const {
    std::vector<proto::User> candidates;
    for (auto& user : _account->contacts()) {
        if (!_existing.contains(user.uid())) {
            candidates.push_back(std::move(user));
        }
    }
    return candidates;
}

std::vector<proto::User> AddMembersViewModel::visibleCandidates() const {
    return _choice.visible(candidates());
}

void AddMembersViewModel::toggle(std::int64_t uid) {
    _choice.toggle(uid);
    notifyListeners();
}

void AddMembersViewModel::setQuery(const QString& text) {
    _choice.setQuery(text);
    notifyListeners();
}

QCoro::Task<void> AddMembersViewModel::add() {
    const auto self = vexo::weak(this);
    // Ignores a tap while a request is running and a tap with nobody chosen, so no empty request
    // is sent.
    if (_busy || _choice.selected().empty()) {
        co_return;
    }
    _busy = true;
    notifyListeners();
    bool failed = false;
    try {
        co_await _account->addMembers(_gid, _choice.selected());
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    // On success _busy stays true, which keeps a further tap from sending the request again while
    // the screen closes. Nothing of the model is used after _close, which may destroy it.
    if (!failed) {
        if (_close) {
            _close(true);
        }
        co_return;
    }
    // After a failure the button works again and the selection is untouched, so the user can retry
    // at once.
    _busy = false;
    notifyListeners();
    if (_tell) {
        _tell(&AppLocalizations::couldntSave);
    }
}

} // namespace tovik
