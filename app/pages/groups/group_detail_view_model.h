#pragma once

#include "app/pages/groups/group_rights.h"
#include "app/pages/groups/group_roster.h"
#include "app/pages/groups/groups_account.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// One tile of a member preview or row of a member list.
struct GroupMemberShown {
    std::int64_t uid = 0;
    QString name; // the nickname, else "User <uid>"
    bool known = false;
    bool bot = false;
    bool official = false;
    proto::GroupMemberRole role = proto::GroupMemberRole::normal;
    const proto::User* user = nullptr;
};
GroupMemberShown groupMemberShown(const GroupsAccount& account, const proto::GroupMember& member);

// What the group detail page does besides showing: the roster and its states, the viewer's
// rights, the administrators' settings, the new avatar and leaving or disbanding.
class GroupDetailViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void(const QString& dialogId)> closeChat;
        std::function<void(std::int64_t uid)> openProfile;
        GroupsContext::Tell tell;
        std::function<void(const QString&)> copyText;
    };

    GroupDetailViewModel(std::shared_ptr<GroupsAccount> account, proto::Group opening,
                         Actions actions);
    ~GroupDetailViewModel() override;

    bool shown() const { return _account->current(); }
    GroupsAccount& account() const { return *_account; }
    // The live group, else the one the page was opened with.
    const proto::Group& group() const { return *_roster.group(); }
    std::int64_t gid() const { return _gid; }
    GroupRoster& roster() { return _roster; }
    const GroupRoster& roster() const { return _roster; }
    GroupViewer viewer() const { return _roster.viewer(); }
    bool isAdmin() const { return viewerIsAdmin(viewer()); }
    bool isOwner() const { return viewer().owner; }
    std::optional<bool> membersHidden() const { return membersHiddenFrom(viewer()); }
    bool placeholder() const;
    MemberPreview preview() const;
    std::vector<GroupMemberShown> previewMembers() const;
    bool historyShown() const;
    bool switchBusy(bool muteAll) const { return muteAll ? _muteAllBusy : _hideMembersBusy; }
    bool avatarBusy() const { return _avatarBusy; }
    const std::optional<QByteArray>& pendingAvatar() const { return _pendingAvatar; }

    void onMemberTap(std::int64_t uid);
    void copyGroupId();
    QCoro::Task<void> toggleMuteAll(bool value);
    QCoro::Task<void> toggleHideMembers(bool value);
    void toggleHistory(bool show);
    QCoro::Task<void> updateAvatar(QByteArray image);
    // After the question was answered yes: the request, then (in this order) the page closes,
    // the group's chat closes, its dialog is dropped and the account rebuilds.
    QCoro::Task<void> exit(bool disband);

private:
    QCoro::Task<void> saveFlag(bool muteAll, bool value);
    QCoro::Task<void> saveHistory(bool hide, bool before);

    std::shared_ptr<GroupsAccount> _account;
    std::int64_t _gid;
    Actions _actions;
    GroupRoster _roster;
    bool _muteAllBusy = false;
    bool _hideMembersBusy = false;
    bool _avatarBusy = false;
    std::optional<QByteArray> _pendingAvatar;
    // The history switch moves at once; the service's answer catches up.
    std::optional<bool> _hideHistory;
};

} // namespace tovik
