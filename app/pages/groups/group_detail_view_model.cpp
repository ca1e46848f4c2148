/*
 * Turns one group's roster and account into the state its detail page reads, and sends the
 * viewer's changes to the service. Roster and account changes both end in notifyListeners(), after
 * which listeners can read the getters again. Requests are coroutines that hold a weak handle to
 * the model and test it after the wait, before touching members. The mute and hide-members
 * switches wait for the answer, while the history switch and the avatar show the new value first
 * and take it back on failure.
 */
#include "app/pages/groups/group_detail_view_model.h"

#include "app/core/records/record_extensions.h"
#include "vexo/src/core/detach.h"

#include <algorithm>

namespace tovik {
// A uid the account does not know gives a null user, so known is false and the name comes from the
// uid alone. The user field is the pointer knownUser() returned, not a copy.
GroupMemberShown groupMemberShown(const GroupsAccount& account, const proto::GroupMember& member) {
    GroupMemberShown shown;
    shown.uid = member.uid();
    shown.role = member.role();
    shown.user = account.knownUser(member.uid());
    shown.known = shown.user != nullptr;
    shown.name = proto::displayName(shown.user, member.uid());
    shown.bot = proto::isBot(shown.user);
    shown.official = proto::isAdmin(shown.user);
    return shown;
}

// Members are initialised in declaration order, and this list depends on it: _gid is read from
// opening before _roster takes it by move, and _account is set before the roster source uses it.
GroupDetailViewModel::GroupDetailViewModel(std::shared_ptr<GroupsAccount> account,
                                           proto::Group opening, Actions actions)
    : _account(std::move(account))
    , _gid(opening.gid())
    , _actions(std::move(actions))
    , _roster(groupRosterSource(*_account, _gid), std::move(opening)) {
    addDispose(vexo::subscribe(_roster, [this] { notifyListeners(); }));
    addDispose(vexo::subscribe(_account->changes(), [this] {
        // The roster takes in the account change before listeners are told, since they read their
        // state from it.
        _roster.onSession();
        notifyListeners();
    }));
    _roster.load();
}

GroupDetailViewModel::~GroupDetailViewModel() {
    dispose();
}

bool GroupDetailViewModel::placeholder() const {
    return rosterPlaceholder(viewer(), _roster.members().empty());
}

MemberPreview GroupDetailViewModel::preview() const {
    return memberPreview(static_cast<int>(_roster.members().size()), isAdmin());
}

std::vector<GroupMemberShown> GroupDetailViewModel::previewMembers() const {
    std::vector<GroupMemberShown> shown;
    // The count is used directly as an index bound, so memberPreview() must not answer more tiles
    // than the member count it was given.
    const int tiles = preview().tiles;
    for (int i = 0; i < tiles; ++i) {
        shown.push_back(groupMemberShown(*_account, _roster.members()[i]));
    }
    return shown;
}

// A local choice wins over the group's flag, and the sense is inverted: if the group hides history
// but a toggle set _hideHistory to false, the result is true.
bool GroupDetailViewModel::historyShown() const {
    return !_hideHistory.value_or(group().hideHistoryMessages());
}

void GroupDetailViewModel::onMemberTap(std::int64_t uid) {
    const proto::User* user = _account->knownUser(uid);
    if (!user) {
        return;
    }
    // Staff may open any known member; other viewers open official accounts and get the message
    // for the rest.
    if (_account->staff() || proto::isAdmin(user)) {
        if (_actions.openProfile) {
            _actions.openProfile(uid);
        }
    } else if (_actions.tell) {
        _actions.tell(&AppLocalizations::onlyOfficialInteraction);
    }
}

void GroupDetailViewModel::copyGroupId() {
    if (_actions.copyText) {
        _actions.copyText(QString::number(_gid));
    }
    if (_actions.tell) {
        _actions.tell(&AppLocalizations::groupIdCopied);
    }
}

QCoro::Task<void> GroupDetailViewModel::toggleMuteAll(bool value) {
    return saveFlag(true, value);
}

QCoro::Task<void> GroupDetailViewModel::toggleHideMembers(bool value) {
    return saveFlag(false, value);
}

QCoro::Task<void> GroupDetailViewModel::saveFlag(bool muteAll, bool value) {
    const auto self = vexo::weak(this);
    // Each switch has its own busy flag, so saving one does not block the other, while a second
    // tap on the same switch is dropped.
    bool& busy = muteAll ? _muteAllBusy : _hideMembersBusy;
    if (busy) {
        co_return;
    }
    busy = true;
    notifyListeners();
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(_gid));
    if (muteAll) {
        request.setField(proto::UpdateGroupReqFieldMuteAll{value});
    } else {
        request.setField(proto::UpdateGroupReqFieldHideMembers{value});
    }
    bool failed = false;
    try {
        // On success the service applies the answered group: the switch follows the map.
        co_await _account->updateGroup(std::move(request));
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    (muteAll ? _muteAllBusy : _hideMembersBusy) = false;
    // No value needs rolling back, because only the busy flag was changed locally.
    if (failed && _actions.tell) {
        _actions.tell(&AppLocalizations::couldntSave);
    }
    notifyListeners();
}

void GroupDetailViewModel::toggleHistory(bool show) {
    // Kept in terms of hiding, like _hideHistory. With history shown and show false, before is
    // false and _hideHistory becomes true; a failure puts false back and history shows again.
    const bool before = !historyShown();
    _hideHistory = !show;
    notifyListeners();
    vexo::detach(saveHistory(!show, before));
}

QCoro::Task<void> GroupDetailViewModel::saveHistory(bool hide, bool before) {
    const auto self = vexo::weak(this);
    proto::UpdateGroupReq request;
    request.setGid(static_cast<std::int32_t>(_gid));
    request.setField(proto::UpdateGroupReqFieldHideHistoryMessages{hide});
    bool failed = false;
    try {
        co_await _account->updateGroup(std::move(request));
    } catch (...) {
        failed = true;
    }
    if (!self || !failed) {
        co_return;
    }
    _hideHistory = before;
    notifyListeners();
    if (_actions.tell) {
        _actions.tell(&AppLocalizations::couldntSave);
    }
}

QCoro::Task<void> GroupDetailViewModel::updateAvatar(QByteArray image) {
    const auto self = vexo::weak(this);
    if (_avatarBusy) {
        co_return;
    }
    _avatarBusy = true;
    // The picture is copied here before the request takes it by move; the page can show it during
    // the upload, and after a success it stays.
    _pendingAvatar = image;
    notifyListeners();
    bool failed = false;
    try {
        co_await _account->updateAvatar(_gid, std::move(image));
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        _pendingAvatar.reset();
        if (_actions.tell) {
            _actions.tell(&AppLocalizations::couldntSave);
        }
    }
    _avatarBusy = false;
    notifyListeners();
}

QCoro::Task<void> GroupDetailViewModel::exit(bool disband) {
    const auto self = vexo::weak(this);
    const std::int64_t gid = _gid;
    // Looked up before the request, while the group is still there to be found.
    const std::optional<QString> dialogId = _account->groupDialogId(gid);
    // The coroutine keeps its own account and callbacks, because the steps after the wait must run
    // even if the model was destroyed meanwhile.
    const std::shared_ptr<GroupsAccount> account = _account;
    const Actions actions = _actions;
    bool failed = false;
    try {
        if (disband) {
            co_await account->dismissGroup(gid);
        } else {
            co_await account->leaveGroup(gid);
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (self && actions.tell) {
            actions.tell(&AppLocalizations::couldntSave);
        }
        co_return;
    }
    // The group is gone on the service: its chat and dialog go too, even when the page was
    // closed meanwhile.
    if (self) {
        // The roster is marked before close() runs, since closing the page may destroy this model.
        _roster.setPopped();
        if (actions.close) {
            actions.close();
        }
    }
    if (dialogId) {
        if (actions.closeChat) {
            actions.closeChat(*dialogId);
        }
        account->dropDialog(*dialogId);
    }
    account->rebuild();
}

} // namespace tovik
