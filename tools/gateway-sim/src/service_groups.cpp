// Groups and their members (51-59).

#include "tools/gateway-sim/src/refusal.h"
#include "tools/gateway-sim/src/service.h"

#include <algorithm>

namespace gwsim {

namespace {

// Keeps groups, their members and the matching dialogs in step, and tells the people concerned.
// Commands check the caller's role through requireRole, change rows, stamp the group and then push
// fresh records. setMembership is the shared path for joining, leaving and changing roles, and it
// also opens or closes the member's dialog. Removed members and dismissed groups stay as marked
// rows, so that clients syncing by stamp learn of them. Order matters: people who are about to
// lose access must be noted or messaged before the change, since activeMembers no longer lists
// them afterwards.
constexpr std::uint16_t kGroupUpdated = 14;
constexpr std::uint16_t kGroupMemberUpdated = 15;

// Returns the trimmed name, and callers store that rather than the raw input. A name of nothing
// but spaces is therefore refused. The limit of 64 counts QString's UTF-16 units, so a character
// outside the basic plane, such as most emoji, counts as two.
QString checkedGroupName(const std::string& utf8) {
    const QString name = text(utf8).trimmed();
    if (name.isEmpty() || name.size() > 64) {
        throw Refusal(status::kBadRequest, QStringLiteral("Invalid group name"));
    }
    return name;
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// ---- group helpers ----

std::vector<int> Service::activeMembers(int gid) {
    // A dismissed group has no active members, even though their rows are not marked deleted. Code
    // that still has to reach them must take this list before dismissing.
    std::vector<int> uids;
    auto rows = _db.query("SELECT m.uid FROM members m JOIN chat_groups g ON g.gid = m.gid "
                          "WHERE m.gid = ? AND m.deleted = 0 AND g.dismissed = 0 ORDER BY m.uid",
                          gid);
    while (rows.step()) {
        uids.push_back(rows.int32(0));
    }
    return uids;
}

// Returns -1 for someone who is not a member, has left, or whose group is dismissed. Callers test
// for a negative value, so real roles must not be negative.
int Service::roleOf(int gid, int uid) {
    return static_cast<int>(_db.scalar(
        -1,
        "SELECT m.role FROM members m JOIN chat_groups g ON g.gid = m.gid WHERE m.gid = ? AND "
        "m.uid = ? AND m.deleted = 0 AND g.dismissed = 0",
        gid, uid));
}

// A dismissed group is answered exactly like one that never existed.
void Service::requireGroup(int gid) {
    if (_db.scalar(0, "SELECT 1 FROM chat_groups WHERE gid = ? AND dismissed = 0", gid) == 0) {
        throw Refusal(status::kNotFound, QStringLiteral("No such group"));
    }
}

// Compares roles as numbers, so the enum must ascend from normal through admin to owner. The group
// is checked first: a missing group gives "not found", and a caller without sufficient rights
// gives "forbidden". The role is returned so that callers can compare it further without another
// lookup.
int Service::requireRole(int gid, int uid, int minimumRole) {
    requireGroup(gid);
    const int role = roleOf(gid, uid);
    if (role < 0) {
        throw Refusal(status::kForbidden, QStringLiteral("Not a member of this group"));
    }
    if (role < minimumRole) {
        throw Refusal(status::kForbidden, QStringLiteral("Not allowed in this group"));
    }
    return role;
}

// Makes the group newer than offsets handed out before, so listGroups returns it again to its
// members. Call it before building records that should carry the new stamp.
void Service::touchGroup(int gid) {
    _db.run("UPDATE chat_groups SET last_updated = ? WHERE gid = ?", nextStamp(), gid);
}

// The group's member stamp is the stamp of its latest member change.
void Service::setMembership(int gid, int uid, int role, bool deleted) {
    // One stamp serves both the member row and the group's member_updated, as the rule above
    // requires. Two separate calls to nextStamp() would break that equality.
    const std::int64_t stamp = nextStamp();
    // Adds, changes or marks a membership in one statement. A member who returns reuses the old
    // row, and one who leaves keeps it with the deleted flag, which is how listGroupMembers can
    // report the departure.
    _db.run("INSERT INTO members(gid, uid, role, deleted, last_updated) VALUES(?, ?, ?, ?, ?) "
            "ON CONFLICT(gid, uid) DO UPDATE SET role = excluded.role, deleted = excluded.deleted, "
            "last_updated = excluded.last_updated",
            gid, uid, role, deleted, stamp);
    _db.run("UPDATE chat_groups SET member_updated = ? WHERE gid = ?", stamp, gid);
    const QString dialogId = groupDialogId(gid);
    if (deleted) {
        leaveDialog(uid, dialogId);
        return;
    }
    const bool hideHistory =
        _db.scalar(0, "SELECT hide_history FROM chat_groups WHERE gid = ?", gid) != 0;
    // Role changes also pass through here. Without this check, a promotion would join the person
    // to the dialog a second time and could move the point where their history starts.
    const bool wasIn = _db.scalar(0,
                                  "SELECT 1 FROM dialog_views WHERE uid = ? AND dialog_id = ? AND "
                                  "deleted = 0",
                                  uid, dialogId) != 0;
    if (!wasIn) {
        // The last argument is the first message the newcomer may see. With hidden history and a
        // last message id of 41 it is 42, so just later messages count; otherwise it is 1.
        joinDialog(uid, dialogId, hideHistory ? lastMessageId(dialogId) + 1 : 1);
    }
}

// Builds the group as `uid` sees it, because the deleted flag and the stamp depend on the viewer.
// The same group can be live for one member and deleted for another.
wire::Group Service::groupRecord(int gid, int uid) {
    wire::Group group;
    group.set_gid(gid);
    auto row = _db.query("SELECT owner_uid, name, avatar, description, mute_all, hide_members, "
                         "hide_history, dismissed, last_updated, member_updated FROM chat_groups "
                         "WHERE gid = ?",
                         gid);
    // With no such row, the answer is the gid and the deleted flag, without any stamp.
    if (!row.step()) {
        group.set_deleted(true);
        return group;
    }
    auto membership =
        _db.query("SELECT deleted, last_updated FROM members WHERE gid = ? AND uid = ?", gid, uid);
    bool member = false;
    std::int64_t memberStamp = 0;
    if (membership.step()) {
        member = !membership.boolean(0);
        memberStamp = membership.int64(1);
    }
    // The newer of the group's stamp and the viewer's own membership stamp, matching the one
    // listGroups sorts and pages by. If the group was changed at 120 and the viewer joined at 150,
    // the record says 150.
    const std::int64_t stamp = std::max(row.int64(8), memberStamp);
    group.set_last_updated(stamp);
    // Dismissal and the viewer's own departure look the same to the client. The remaining fields
    // are still filled in.
    if (row.boolean(7) || !member) {
        group.set_deleted(true);
    }
    group.set_owner_uid(row.int32(0));
    group.set_name(row.text(1).toStdString());
    // NULL means that no avatar is stored, and the field then stays unset instead of holding an
    // empty message.
    if (!row.isNull(2)) {
        const QByteArray avatar = row.blob(2);
        group.mutable_avatar()->ParseFromArray(avatar.constData(), static_cast<int>(avatar.size()));
    }
    // Comes from activeMembers, so it is 0 once the group is dismissed.
    group.set_member_count(static_cast<int>(activeMembers(gid).size()));
    group.set_member_updated(row.int64(9));
    group.set_mute_all(row.boolean(4));
    group.set_hide_members(row.boolean(5));
    if (!row.text(3).isEmpty()) {
        group.set_desc(row.text(3).toStdString());
    }
    group.set_hide_history_messages(row.boolean(6));
    return group;
}

wire::GroupMember Service::memberRecord(int gid, int uid) {
    wire::GroupMember member;
    member.set_uid(uid);
    member.set_gid(gid);
    auto row = _db.query(
        "SELECT role, deleted, last_updated FROM members WHERE gid = ? AND uid = ?", gid, uid);
    // Someone who was never in the group is reported as deleted, without role or stamp.
    if (!row.step()) {
        member.set_deleted(true);
        return member;
    }
    member.set_last_updated(row.int64(2));
    if (row.boolean(1)) {
        member.set_deleted(true);
    }
    // Filled in for former members too, since the row keeps the role they had when they left.
    member.set_role(static_cast<wire::GroupMemberRole>(row.int32(0)));
    return member;
}

// Everyone in the group (and `alsoTell`, who just left it) hears the group's new state.
void Service::announceGroup(int gid, const std::vector<int>& alsoTell, Outcome& outcome) {
    // activeMembers reflects the state after the change, so people who have just gone must come in
    // through alsoTell. The two lists are joined without removing repeats: naming a current member
    // there would notify them twice.
    std::vector<int> audience = activeMembers(gid);
    audience.insert(audience.end(), alsoTell.begin(), alsoTell.end());
    // The record is built anew for each recipient: those who left see the group as deleted, while
    // those who stay see it live.
    for (int uid : audience) {
        wire::GroupUpdatedNotif notif;
        *notif.mutable_group() = groupRecord(gid, uid);
        pushTo(outcome, uid, kGroupUpdated, notif);
    }
}

// Member records do not depend on who reads them, so one notification is built and sent to the
// whole audience. Memberships must be written before the call, as the records are read from the
// database here.
void Service::announceMembers(int gid, const std::vector<int>& changed,
                              const std::vector<int>& alsoTell, Outcome& outcome) {
    wire::GroupMemberUpdatedNotif notif;
    for (int uid : changed) {
        *notif.add_members() = memberRecord(gid, uid);
    }
    std::vector<int> audience = activeMembers(gid);
    audience.insert(audience.end(), alsoTell.begin(), alsoTell.end());
    for (int uid : audience) {
        pushTo(outcome, uid, kGroupMemberUpdated, notif);
    }
}

// Creates the group with its dialog and members and returns the new gid. The name is taken as
// given, so callers validate it first.
int Service::createGroupRecord(int owner, const QString& name, const std::vector<int>& members,
                               Outcome* outcome) {
    const std::int64_t stamp = nextStamp();
    _db.run("INSERT INTO chat_groups(owner_uid, name, last_updated, member_updated) "
            "VALUES(?, ?, ?, ?)",
            owner, name, stamp, stamp);
    // Must be read straight after the insert, before the statements below add rows of their own.
    const int gid = static_cast<int>(_db.lastInsertId());
    const QString dialogId = groupDialogId(gid);
    // The dialog has to exist before the first setMembership, which joins people to it and may ask
    // for its last message.
    _db.run("INSERT INTO dialogs(dialog_id, gid) VALUES(?, ?)", dialogId, gid);
    setMembership(gid, owner, wire::ROLE_OWNER, false);
    std::vector<int> joined;
    for (int uid : members) {
        // Unsuitable entries are dropped without an error. With owner 7 and members 7, 9, 9 and
        // 12, where 12 does not exist, just 9 joins.
        if (uid != owner && userExists(uid) && !contains(joined, uid)) {
            setMembership(gid, uid, wire::ROLE_NORMAL, false);
            joined.push_back(uid);
        }
    }
    wire::SystemMessage event;
    event.mutable_group_created();
    // Posted once the members have joined, with the owner as the actor and the newcomers as the
    // people concerned.
    postSystem(dialogId, owner, joined, event, outcome);
    return gid;
}

// ---- commands ----

void Service::listGroups(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListGroupsReq>(payload);
    std::vector<std::pair<std::int64_t, int>> stamped;
    // With two arguments, SQLite's MAX picks the larger value per row rather than aggregating. A
    // group thus returns when either it or the caller's own membership changes. Left and dismissed
    // groups are not filtered out: groupRecord marks them deleted, which tells the client to drop
    // them.
    auto rows = _db.query(
        "SELECT MAX(g.last_updated, m.last_updated) AS stamp, g.gid FROM members m "
        "JOIN chat_groups g ON g.gid = m.gid WHERE m.uid = ? AND stamp > ? ORDER BY stamp, g.gid",
        link.uid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.emplace_back(rows.int64(0), rows.int32(1));
    }
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListGroupsResp response;
    response.set_offset(page.offset);
    response.set_has_remaining(page.hasRemaining);
    for (int gid : page.rows) {
        *response.add_groups() = groupRecord(gid, link.uid);
    }
    outcome.payload = bytes(response);
}

void Service::listGroupMembers(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListGroupMembersReq>(payload);
    const int gid = request.gid();
    const int role = requireRole(gid, link.uid, wire::ROLE_NORMAL);
    // Hidden member lists remain readable for admins and the owner. Normal members are refused.
    if (role < wire::ROLE_ADMIN &&
        _db.scalar(0, "SELECT hide_members FROM chat_groups WHERE gid = ?", gid) != 0) {
        throw Refusal(status::kForbidden, QStringLiteral("Members are hidden"));
    }
    std::vector<std::pair<std::int64_t, int>> stamped;
    // Includes members who have left, so that a client can remove them from its copy.
    auto rows = _db.query("SELECT last_updated, uid FROM members WHERE gid = ? AND "
                          "last_updated > ? ORDER BY last_updated, uid",
                          gid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.emplace_back(rows.int64(0), rows.int32(1));
    }
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListGroupMembersResp response;
    // The last page says the list is complete up to now: a later member change gets a newer
    // stamp, so a client whose offset is above the group's member stamp has seen every change.
    response.set_offset(page.hasRemaining ? page.offset : std::max(page.offset, lastStamp()));
    response.set_has_remaining(page.hasRemaining);
    for (int uid : page.rows) {
        *response.add_members() = memberRecord(gid, uid);
    }
    outcome.payload = bytes(response);
}

void Service::createGroupCommand(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::CreateGroupReq>(payload);
    // Validated before anything is written, so a bad name leaves no half-made group behind.
    const QString name = checkedGroupName(request.name());
    const std::vector<int> members(request.members().begin(), request.members().end());
    const int gid = createGroupRecord(link.uid, name, members, &outcome);
    // The group and its dialog are announced separately, once both are complete. The creator is an
    // active member and so receives the group push as well as the response.
    announceGroup(gid, {}, outcome);
    announceDialog(groupDialogId(gid), outcome);
    wire::CreateGroupResp response;
    *response.mutable_group() = groupRecord(gid, link.uid);
    outcome.payload = bytes(response);
}

void Service::updateGroup(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::UpdateGroupReq>(payload);
    const int gid = request.gid();
    requireRole(gid, link.uid, wire::ROLE_ADMIN);
    const QString dialogId = groupDialogId(gid);
    wire::SystemMessage event;
    // The request carries one field at a time. Name and avatar also fill in `event`, which leads
    // to a system message in the dialog; the other settings leave it unset and change quietly.
    switch (request.field_case()) {
    case wire::UpdateGroupReq::kName: {
        const QString name = checkedGroupName(request.name());
        _db.run("UPDATE chat_groups SET name = ? WHERE gid = ?", name, gid);
        event.mutable_group_name_changed()->set_name(name.toStdString());
        break;
    }
    case wire::UpdateGroupReq::kAvatar:
        // Stored in serialised form, which groupRecord parses back.
        _db.run("UPDATE chat_groups SET avatar = ? WHERE gid = ?", bytes(request.avatar()), gid);
        *event.mutable_group_avatar_changed()->mutable_avatar() = request.avatar();
        break;
    case wire::UpdateGroupReq::kMuteAll:
        _db.run("UPDATE chat_groups SET mute_all = ? WHERE gid = ?", request.mute_all(), gid);
        break;
    case wire::UpdateGroupReq::kHideMembers:
        _db.run("UPDATE chat_groups SET hide_members = ? WHERE gid = ?", request.hide_members(),
                gid);
        break;
    case wire::UpdateGroupReq::kHideHistoryMessages:
        // Affects people who join from now on, because setMembership reads the flag at that
        // moment. Those already in the dialog keep their starting point.
        _db.run("UPDATE chat_groups SET hide_history = ? WHERE gid = ?",
                request.hide_history_messages(), gid);
        break;
    case wire::UpdateGroupReq::FIELD_NOT_SET:
        // Thrown before touchGroup, so an empty request neither stamps nor announces the group.
        throw Refusal(status::kBadRequest, QStringLiteral("Nothing to change"));
    }
    // Stamped after the change and before the announcement, so that the pushed records carry the
    // new stamp.
    touchGroup(gid);
    if (event.event_case() != wire::SystemMessage::EVENT_NOT_SET) {
        postSystem(dialogId, link.uid, {}, event, &outcome);
    }
    announceGroup(gid, {}, outcome);
    wire::UpdateGroupResp response;
    *response.mutable_group() = groupRecord(gid, link.uid);
    outcome.payload = bytes(response);
}

void Service::dismissGroup(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DismissGroupReq>(payload);
    const int gid = request.gid();
    requireRole(gid, link.uid, wire::ROLE_OWNER);
    const QString dialogId = groupDialogId(gid);
    // Taken before the flag is set, because activeMembers returns an empty list for a dismissed
    // group.
    const std::vector<int> members = activeMembers(gid);
    wire::SystemMessage event;
    event.mutable_group_dismissed();
    // Posted while the group is still active, so that its members receive the last message.
    postSystem(dialogId, link.uid, {}, event, &outcome);
    _db.run("UPDATE chat_groups SET dismissed = 1 WHERE gid = ?", gid);
    touchGroup(gid);
    // setMembership is not involved here: the member rows stay as they are, and just the dialogs
    // are closed. The dialog record is built after leaving, so it shows the result.
    for (int uid : members) {
        leaveDialog(uid, dialogId);
        wire::DialogUpdatedNotif dialogs;
        *dialogs.add_dialogs() = dialogRecord(uid, dialogId);
        pushTo(outcome, uid, kDialogUpdated, dialogs);
    }
    // No active members are left at this point, so the saved list makes up the whole audience.
    announceGroup(gid, members, outcome);
}

void Service::addGroupMembers(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::AddGroupMembersReq>(payload);
    const int gid = request.gid();
    requireRole(gid, link.uid, wire::ROLE_ADMIN);
    std::vector<int> added;
    for (int uid : request.members()) {
        // An unknown user fails the command here, whereas createGroupRecord skips such entries.
        if (!userExists(uid)) {
            throw Refusal(status::kNotFound, QStringLiteral("No such user"));
        }
        // Current members are passed over. Someone who left earlier has role -1 and is taken back
        // as a normal member, whatever role they had before.
        if (roleOf(gid, uid) < 0 && !contains(added, uid)) {
            setMembership(gid, uid, wire::ROLE_NORMAL, false);
            added.push_back(uid);
        }
    }
    wire::AddGroupMembersResp response;
    // If everyone named was already in the group, there is no stamp, message or push, and the
    // response lists nobody.
    if (!added.empty()) {
        touchGroup(gid);
        wire::SystemMessage event;
        event.mutable_member_joined();
        postSystem(groupDialogId(gid), link.uid, added, event, &outcome);
        announceGroup(gid, {}, outcome);
        announceMembers(gid, added, {}, outcome);
        // Newcomers also need the dialog itself, which existing members already have.
        for (int uid : added) {
            wire::DialogUpdatedNotif dialogs;
            *dialogs.add_dialogs() = dialogRecord(uid, groupDialogId(gid));
            pushTo(outcome, uid, kDialogUpdated, dialogs);
        }
    }
    for (int uid : added) {
        *response.add_added_members() = memberRecord(gid, uid);
    }
    outcome.payload = bytes(response);
}

void Service::deleteGroupMembers(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DeleteGroupMembersReq>(payload);
    const int gid = request.gid();
    const int myRole = requireRole(gid, link.uid, wire::ROLE_ADMIN);
    std::vector<int> removed;
    // This loop just collects and the changes follow later, so a refusal for one person leaves the
    // whole group untouched.
    for (int uid : request.members()) {
        const int role = roleOf(gid, uid);
        if (role < 0 || contains(removed, uid)) {
            continue;
        }
        // The target must rank strictly below the caller. An admin can remove normal members but
        // no other admin, and no caller can remove themselves, since their own role equals myRole.
        if (role >= myRole) {
            throw Refusal(status::kForbidden, QStringLiteral("Cannot remove this member"));
        }
        removed.push_back(uid);
    }
    // Nobody to remove: the command succeeds with no message, stamp or payload.
    if (removed.empty()) {
        return;
    }
    wire::SystemMessage event;
    event.mutable_member_removed();
    // Posted before they go, so that the removed members see why.
    postSystem(groupDialogId(gid), link.uid, removed, event, &outcome);
    for (int uid : removed) {
        // The role is looked up before the row is marked deleted, so the former role stays in it.
        // Asked afterwards, roleOf would return -1.
        setMembership(gid, uid, roleOf(gid, uid), true);
        wire::DialogUpdatedNotif dialogs;
        *dialogs.add_dialogs() = dialogRecord(uid, groupDialogId(gid));
        pushTo(outcome, uid, kDialogUpdated, dialogs);
    }
    touchGroup(gid);
    // The removed people are no longer active members, so they are passed along explicitly to
    // learn that the group is gone for them.
    announceGroup(gid, removed, outcome);
    announceMembers(gid, removed, removed, outcome);
}

void Service::updateGroupMember(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::UpdateGroupMemberReq>(payload);
    const int gid = request.gid();
    requireRole(gid, link.uid, wire::ROLE_OWNER);
    if (request.field_case() != wire::UpdateGroupMemberReq::kRole) {
        throw Refusal(status::kBadRequest, QStringLiteral("Nothing to change"));
    }
    const int uid = request.uid();
    // The owner cannot change their own role directly, which would leave the group without an
    // owner. Handing it to someone else is the way to step down.
    if (uid == link.uid || roleOf(gid, uid) < 0) {
        throw Refusal(status::kNotFound, QStringLiteral("No such member"));
    }
    std::vector<int> changed{uid};
    if (request.role() == wire::ROLE_OWNER) {
        // Handing the group over: the old owner stays on as an admin.
        setMembership(gid, link.uid, wire::ROLE_ADMIN, false);
        // The first call demotes the old owner and this one promotes the new one, so the group
        // ends with a single owner role.
        setMembership(gid, uid, wire::ROLE_OWNER, false);
        // The owner is recorded both here and as a member role. groupRecord reports this column
        // while requireRole uses the role, so the two must change together.
        _db.run("UPDATE chat_groups SET owner_uid = ? WHERE gid = ?", uid, gid);
        // Two memberships changed, so announceMembers below has to send both records.
        changed.push_back(link.uid);
        wire::SystemMessage event;
        event.mutable_group_owner_changed();
        postSystem(groupDialogId(gid), link.uid, {uid}, event, &outcome);
    } else {
        // The person is already in the dialog, so setMembership changes the role without joining
        // them again.
        setMembership(gid, uid, request.role(), false);
    }
    touchGroup(gid);
    announceGroup(gid, {}, outcome);
    announceMembers(gid, changed, {}, outcome);
    wire::UpdateGroupMemberResp response;
    *response.mutable_member() = memberRecord(gid, uid);
    outcome.payload = bytes(response);
}

void Service::leaveGroup(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::LeaveGroupReq>(payload);
    const int gid = request.gid();
    const int role = requireRole(gid, link.uid, wire::ROLE_NORMAL);
    // An owner who left would leave nobody able to dismiss the group or change roles, as both need
    // the owner role.
    if (role == wire::ROLE_OWNER) {
        throw Refusal(status::kForbidden,
                      QStringLiteral("The owner hands the group over or dismisses it"));
    }
    wire::SystemMessage event;
    event.mutable_member_left();
    // Posted while the sender is still a member, so that the leaver gets it too.
    postSystem(groupDialogId(gid), link.uid, {}, event, &outcome);
    // Passes the current role along, so the marked row remembers it.
    setMembership(gid, link.uid, role, true);
    touchGroup(gid);
    wire::DialogUpdatedNotif dialogs;
    *dialogs.add_dialogs() = dialogRecord(link.uid, groupDialogId(gid));
    pushTo(outcome, link.uid, kDialogUpdated, dialogs);
    // The leaver is named as an extra recipient in both announcements, because activeMembers no
    // longer includes them.
    announceGroup(gid, {link.uid}, outcome);
    announceMembers(gid, {link.uid}, {link.uid}, outcome);
}

} // namespace gwsim
