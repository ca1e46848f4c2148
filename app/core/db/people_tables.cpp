/*
 * Stores users, contacts, groups and group members in the account database and reads them back as
 * protocol records. Writes turn a record into a positional parameter list for an upsert, and reads
 * rebuild the record from a row by column name, so a new field has to be added to the SQL, the
 * binder and the row reader together. A contact row holds just a uid, a stamp and a deleted flag;
 * its user lives in the users table and is joined back on reading. A record flagged deleted stays
 * as a row, while the delete, clear and reconcile methods remove rows for good.
 */
#include "app/core/db/id_lists.h"
#include "app/core/db/local_db.h"

namespace tovik::db {
namespace {

// Each upsert keeps the newer record: the stored row takes the new values only when the new
// stamp is at least the stored one.
const QString kUpsertUser = QStringLiteral(
    "INSERT INTO users (uid, last_updated, deleted, type, username, nickname, avatar_blob, bio)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (uid) DO UPDATE SET last_updated = excluded.last_updated,"
    " deleted = excluded.deleted, type = excluded.type, username = excluded.username,"
    " nickname = excluded.nickname, avatar_blob = excluded.avatar_blob, bio = excluded.bio"
    " WHERE excluded.last_updated >= users.last_updated");

// One stamp decides for the whole row: member_count and member_updated are not compared on their
// own. With 100 stored in last_updated, a record stamped 90 changes nothing, even if its
// member_updated is newer.
const QString kUpsertGroup = QStringLiteral(
    "INSERT INTO groups (gid, last_updated, deleted, owner_uid, name, avatar_blob, member_count,"
    " member_updated, mute_all, hide_members, hide_history_messages)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (gid) DO UPDATE SET last_updated = excluded.last_updated,"
    " deleted = excluded.deleted, owner_uid = excluded.owner_uid, name = excluded.name,"
    " avatar_blob = excluded.avatar_blob, member_count = excluded.member_count,"
    " member_updated = excluded.member_updated, mute_all = excluded.mute_all,"
    " hide_members = excluded.hide_members,"
    " hide_history_messages = excluded.hide_history_messages"
    " WHERE excluded.last_updated >= groups.last_updated");

// The conflict key is the pair, so one user in two groups has two rows, each with its own stamp
// and role. ON CONFLICT needs a unique index on exactly (gid, uid).
const QString kUpsertMember = QStringLiteral(
    "INSERT INTO group_members (gid, uid, last_updated, deleted, role) VALUES (?, ?, ?, ?, ?)"
    " ON CONFLICT (gid, uid) DO UPDATE SET last_updated = excluded.last_updated,"
    " deleted = excluded.deleted, role = excluded.role"
    " WHERE excluded.last_updated >= group_members.last_updated");

// These names are the ones userFromRow asks for. Leaving one out makes the lookup in SqlRow throw,
// not read as empty.
const QString kUserColumns =
    QStringLiteral("uid, last_updated, deleted, type, username, nickname, avatar_blob, bio");
// The same contract as above, between the group reads and groupFromRow.
const QString kGroupColumns = QStringLiteral(
    "gid, last_updated, deleted, owner_uid, name, avatar_blob, member_count, member_updated,"
    " mute_all, hide_members, hide_history_messages");

// A default SqlValue binds as NULL, so a user without an avatar also clears an avatar stored
// earlier, provided the stamp lets the update through.
SqlValue avatarBlob(const proto::User& user) {
    return user.hasAvatar() ? SqlValue(user.avatar().toBytes()) : SqlValue();
}

SqlValue avatarBlob(const proto::Group& group) {
    return group.hasAvatar() ? SqlValue(group.avatar().toBytes()) : SqlValue();
}

// Binders read a copy: the records' getters store the defaults they answer, and the caller's
// record should not change by being stored.
SqlParams userParams(proto::User user) {
    // Values bind by position, so this order must follow the column list of kUpsertUser. The
    // braces widen the id to SqlValue's integer type and would not compile if the conversion
    // narrowed.
    return {std::int64_t{user.uid()}, user.lastUpdated(),
            sqlBool(user.deleted()),  proto::enumValue(user.type()),
            user.username(),          user.nickname(),
            avatarBlob(user),         user.bio()};
}

// Eleven values in the column order of kUpsertGroup. Many of them are integers, so two swapped
// entries would still compile and bind, and land in the wrong columns.
SqlParams groupParams(proto::Group group) {
    return {std::int64_t{group.gid()},
            group.lastUpdated(),
            sqlBool(group.deleted()),
            std::int64_t{group.ownerUid()},
            group.name(),
            avatarBlob(group),
            std::int64_t{group.memberCount()},
            group.memberUpdated(),
            sqlBool(group.muteAll()),
            sqlBool(group.hideMembers()),
            sqlBool(group.hideHistoryMessages())};
}

// The gid comes from the caller and is part of the row's key. memberFromRow does not hand it back,
// so whoever reads members has to know which group they asked for.
SqlParams memberParams(std::int64_t gid, proto::GroupMember member) {
    return {gid, std::int64_t{member.uid()}, member.lastUpdated(), sqlBool(member.deleted()),
            proto::enumValue(member.role())};
}

// NULL and a zero-length blob both read as no avatar, and the decoder is not run for either.
std::optional<proto::Avatar> avatarOf(const SqlRow& row) {
    const auto blob = row.optionalBlob(QStringLiteral("avatar_blob"));
    if (!blob || blob->isEmpty()) {
        return std::nullopt;
    }
    return proto::Avatar::fromBytes(*blob);
}

// Needs every column of kUserColumns under its plain name, whether the row comes from users alone
// or from the join in getAllContacts. NULL reads as 0, false or an empty string.
proto::User userFromRow(const SqlRow& row) {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(row.integer(QStringLiteral("uid"))));
    user.setLastUpdated(row.integer(QStringLiteral("last_updated")));
    user.setDeleted(row.boolean(QStringLiteral("deleted")));
    user.setType(proto::fromValue<proto::UserType>(row.integer(QStringLiteral("type"))));
    user.setUsername(row.text(QStringLiteral("username")));
    user.setNickname(row.text(QStringLiteral("nickname")));
    if (auto avatar = avatarOf(row)) {
        user.setAvatar(std::move(*avatar));
    }
    user.setBio(row.text(QStringLiteral("bio")));
    return user;
}

// Ids and the member count are stored as 64-bit integers and narrowed here to the 32 bits the
// record holds. The avatar is set only if there is one, so hasAvatar answers the same after a
// round trip.
proto::Group groupFromRow(const SqlRow& row) {
    proto::Group group;
    group.setGid(static_cast<std::int32_t>(row.integer(QStringLiteral("gid"))));
    group.setLastUpdated(row.integer(QStringLiteral("last_updated")));
    group.setDeleted(row.boolean(QStringLiteral("deleted")));
    group.setOwnerUid(static_cast<std::int32_t>(row.integer(QStringLiteral("owner_uid"))));
    group.setName(row.text(QStringLiteral("name")));
    if (auto avatar = avatarOf(row)) {
        group.setAvatar(std::move(*avatar));
    }
    group.setMemberCount(static_cast<std::int32_t>(row.integer(QStringLiteral("member_count"))));
    group.setMemberUpdated(row.integer(QStringLiteral("member_updated")));
    group.setMuteAll(row.boolean(QStringLiteral("mute_all")));
    group.setHideMembers(row.boolean(QStringLiteral("hide_members")));
    group.setHideHistoryMessages(row.boolean(QStringLiteral("hide_history_messages")));
    return group;
}

proto::GroupMember memberFromRow(const SqlRow& row) {
    proto::GroupMember member;
    member.setUid(static_cast<std::int32_t>(row.integer(QStringLiteral("uid"))));
    member.setLastUpdated(row.integer(QStringLiteral("last_updated")));
    member.setDeleted(row.boolean(QStringLiteral("deleted")));
    member.setRole(proto::fromValue<proto::GroupMemberRole>(row.integer(QStringLiteral("role"))));
    return member;
}

} // namespace

// An older record is dropped without an error: with stamp 200 stored, 150 leaves the row as it is,
// while another 200 replaces it.
void LocalDb::upsertUser(const proto::User& user) {
    _db.execute(kUpsertUser, userParams(user));
}

// The stamp rule holds inside the list too: of two records for one uid, the one with the larger
// stamp remains, whichever is written first.
void LocalDb::upsertUsers(const std::vector<proto::User>& users) {
    batchWrite(kUpsertUser, users, [](const proto::User& user) { return userParams(user); });
}

// A user flagged deleted is still returned, with the flag set; nullopt means there is no row. Only
// the fixed column list is pasted into the SQL, and the uid is bound.
std::optional<proto::User> LocalDb::getUser(std::int64_t uid) {
    const auto rows =
        _db.query(QStringLiteral("SELECT %1 FROM users WHERE uid = ?").arg(kUserColumns), {uid});
    if (rows.empty()) {
        return std::nullopt;
    }
    return userFromRow(rows.front());
}

std::map<std::int64_t, proto::User> LocalDb::getAllUsers() {
    std::map<std::int64_t, proto::User> users;
    for (const auto& row : _db.query(QStringLiteral("SELECT %1 FROM users").arg(kUserColumns))) {
        auto user = userFromRow(row);
        // The key is read before the record is moved from, since the move itself happens inside
        // emplace.
        users.emplace(user.uid(), std::move(user));
    }
    return users;
}

// The user and the contact are each compared with their own stored stamp, so an outdated contact
// can still bring a newer user, and the other way round.
void LocalDb::upsertContact(const proto::Contact& contact) {
    const proto::Contact copy = contact;
    std::int64_t uid = 0;
    if (copy.hasUser()) {
        upsertUser(copy.user());
        uid = copy.user().uid();
    }
    _db.execute(QStringLiteral("INSERT INTO contacts (uid, last_updated, deleted) VALUES (?, ?, ?)"
                               " ON CONFLICT (uid) DO UPDATE SET"
                               " last_updated = excluded.last_updated, deleted = excluded.deleted"
                               " WHERE excluded.last_updated >= contacts.last_updated"),
                {uid, copy.lastUpdated(), sqlBool(copy.deleted())});
}

// Removes the contact alone; the row in users stays and getUser still finds it.
void LocalDb::deleteContact(std::int64_t uid) {
    _db.execute(QStringLiteral("DELETE FROM contacts WHERE uid = ?"), {uid});
}

// A row goes only if it is both older than the mark and absent from the kept list. With mark 100
// and kept uid 1, uid 1 at stamp 50 stays, uid 2 at 50 goes, and uid 3 at 100 stays. The ids
// travel as one JSON parameter, so their number does not run into SQLite's limit on bound
// parameters.
void LocalDb::reconcileContacts(const std::vector<std::int64_t>& keptUids, std::int64_t mark) {
    _db.execute(QStringLiteral("DELETE FROM contacts WHERE last_updated < ?"
                               " AND uid NOT IN (SELECT value FROM json_each(?))"),
                {mark, jsonIdArray(keptUids)});
}

std::map<std::int64_t, proto::Contact> LocalDb::getAllContacts() {
    // Both tables have uid, last_updated and deleted. The contact's own get a prefix, which leaves
    // the plain names to the user's columns for userFromRow. The LEFT JOIN keeps contacts whose
    // user is not stored.
    const auto rows = _db.query(QStringLiteral(
        "SELECT c.uid AS contact_uid, c.last_updated AS contact_last_updated,"
        " c.deleted AS contact_deleted, u.uid, u.last_updated, u.deleted, u.type, u.username,"
        " u.nickname, u.avatar_blob, u.bio"
        " FROM contacts AS c LEFT JOIN users AS u ON u.uid = c.uid"));
    std::map<std::int64_t, proto::Contact> contacts;
    for (const auto& row : rows) {
        proto::Contact contact;
        contact.setLastUpdated(row.integer(QStringLiteral("contact_last_updated")));
        contact.setDeleted(row.boolean(QStringLiteral("contact_deleted")));
        // The plain uid is the user's and is NULL when the join found none. Without this test such
        // a contact would carry a made-up user with uid 0.
        if (!row.isNull(QStringLiteral("uid"))) {
            contact.setUser(userFromRow(row));
        }
        // Keyed by the contact's own uid, which is there even when the user is not.
        contacts.emplace(row.integer(QStringLiteral("contact_uid")), std::move(contact));
    }
    return contacts;
}

void LocalDb::upsertGroup(const proto::Group& group) {
    _db.execute(kUpsertGroup, groupParams(group));
}

// The member sync offset goes with the rows it describes. If it stayed, a group added again later
// would have an offset but none of the members it stands for.
void LocalDb::deleteGroup(std::int64_t gid) {
    deleteSyncOffset(memberSyncKey(gid));
    _db.execute(QStringLiteral("DELETE FROM group_members WHERE gid = ?"), {gid});
    _db.execute(QStringLiteral("DELETE FROM groups WHERE gid = ?"), {gid});
}

// Groups flagged deleted are included, and there is no ORDER BY, so callers must not rely on the
// order.
std::vector<proto::Group> LocalDb::getAllGroups() {
    std::vector<proto::Group> groups;
    for (const auto& row : _db.query(QStringLiteral("SELECT %1 FROM groups").arg(kGroupColumns))) {
        groups.push_back(groupFromRow(row));
    }
    return groups;
}

// Includes members flagged deleted. A group without stored members gives an empty list, the same
// as an unknown gid.
std::vector<proto::GroupMember> LocalDb::getGroupMembers(std::int64_t gid) {
    std::vector<proto::GroupMember> members;
    for (const auto& row :
         _db.query(QStringLiteral("SELECT uid, last_updated, deleted, role FROM group_members"
                                  " WHERE gid = ?"),
                   {gid})) {
        members.push_back(memberFromRow(row));
    }
    return members;
}

void LocalDb::upsertGroupMembers(std::int64_t gid, const std::vector<proto::GroupMember>& members) {
    batchWrite(kUpsertMember, members,
               [gid](const proto::GroupMember& member) { return memberParams(gid, member); });
}

// The rule of reconcileContacts within one group: the mark shields rows stamped at or after it,
// even if their uid is not in the list. Other groups are untouched.
void LocalDb::reconcileGroupMembers(std::int64_t gid, const std::vector<std::int64_t>& keptUids,
                                    std::int64_t mark) {
    _db.execute(QStringLiteral("DELETE FROM group_members WHERE gid = ? AND last_updated < ?"
                               " AND uid NOT IN (SELECT value FROM json_each(?))"),
                {gid, mark, jsonIdArray(keptUids)});
}

// Unlike reconcileGroupMembers this looks at no stamp: the listed members go however new their
// rows are.
void LocalDb::deleteGroupMembers(std::int64_t gid, const std::vector<std::int64_t>& uids) {
    if (uids.empty()) {
        return;
    }
    _db.execute(QStringLiteral("DELETE FROM group_members WHERE gid = ?"
                               " AND uid IN (SELECT value FROM json_each(?))"),
                {gid, jsonIdArray(uids)});
}

// Keeps the row in groups, unlike deleteGroup, but drops the offset as well, so no offset remains
// for an emptied member list.
void LocalDb::clearGroupMembers(std::int64_t gid) {
    deleteSyncOffset(memberSyncKey(gid));
    _db.execute(QStringLiteral("DELETE FROM group_members WHERE gid = ?"), {gid});
}

// Gid 42 gives "members:42". Offsets are deleted under this key, so a changed format would leave
// those saved under the old one behind.
QString LocalDb::memberSyncKey(std::int64_t gid) {
    return QStringLiteral("members:") + QString::number(gid);
}

} // namespace tovik::db
