// Users, bot commands and contacts (31-34, 41, 42).

#include "tools/gateway-sim/src/refusal.h"
#include "tools/gateway-sim/src/service.h"

namespace gwsim {

namespace {

// Each code goes to pushTo beside the message type it announces: kUserUpdated with
// UserUpdatedNotif, kContactUpdated with ContactUpdatedNotif. The pair has to be kept together
// when a push is added.
constexpr std::uint16_t kUserUpdated = 12;
constexpr std::uint16_t kContactUpdated = 13;

} // namespace

bool Service::userExists(int uid) {
    return _db.scalar(0, "SELECT 1 FROM users WHERE uid = ?", uid) != 0;
}

// An unknown uid is not an error here: the result then holds just the uid and the deleted flag.
// Callers that must tell unknown users apart ask userExists first, as listUsersById and addContact
// do. The column indexes below follow the order of the SELECT list, so a new column belongs at its
// end.
wire::User Service::userRecord(int uid) {
    wire::User user;
    auto row = _db.query(
        "SELECT username, nickname, bio, type, avatar, last_updated FROM users WHERE uid = ?", uid);
    user.set_uid(uid);
    if (!row.step()) {
        user.set_deleted(true);
        return user;
    }
    user.set_last_updated(row.int64(5));
    user.set_type(static_cast<wire::UserType>(row.int32(3)));
    user.set_username(row.text(0).toStdString());
    user.set_nickname(row.text(1).toStdString());
    // The column holds the serialized avatar message that updateUser wrote. NULL leaves the field
    // unset, so a user without an avatar differs from one with an empty avatar message.
    if (!row.isNull(4)) {
        const QByteArray avatar = row.blob(4);
        user.mutable_avatar()->ParseFromArray(avatar.constData(), static_cast<int>(avatar.size()));
    }
    // An empty bio is left out of the record, so clearing it through updateUser makes the field
    // disappear.
    if (!row.text(2).isEmpty()) {
        user.set_bio(row.text(2).toStdString());
    }
    return user;
}

void Service::listUsersById(LinkIdentity&, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListUsersByIdReq>(payload);
    wire::ListUsersByIdResp response;
    // Answers keep the order of the request, and a uid asked for twice is answered twice. Unknown
    // uids are dropped; without the check userRecord would return them as deleted users.
    for (int uid : request.uids()) {
        if (userExists(uid)) {
            *response.add_users() = userRecord(uid);
        }
    }
    outcome.payload = bytes(response);
}

void Service::searchUser(LinkIdentity&, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::SearchUserReq>(payload);
    wire::SearchUserResp response;
    // A result of 0 means no match. The reply then goes out with its user field unset, and no
    // Refusal is thrown.
    const int uid = uidOf(text(request.query()).trimmed());
    if (uid != 0) {
        *response.mutable_user() = userRecord(uid);
    }
    outcome.payload = bytes(response);
}

// Changes one field of the caller's own row per request, since the fields are cases of one oneof.
// Each refusal is thrown before the first write, so a rejected request leaves the row and its
// stamp as they were.
void Service::updateUser(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::UpdateUserReq>(payload);
    switch (request.field_case()) {
    case wire::UpdateUserReq::kNickname: {
        const QString nickname = text(request.nickname()).trimmed();
        // The length is taken after trimming and counts UTF-16 units: 32 letters pass, while an
        // emoji outside the basic plane uses two, so 16 of those fill the limit.
        if (nickname.isEmpty() || nickname.size() > 32) {
            throw Refusal(status::kBadRequest, QStringLiteral("Invalid nickname"));
        }
        _db.run("UPDATE users SET nickname = ? WHERE uid = ?", nickname, link.uid);
        break;
    }
    case wire::UpdateUserReq::kAvatar:
        _db.run("UPDATE users SET avatar = ? WHERE uid = ?", bytes(request.avatar()), link.uid);
        break;
    case wire::UpdateUserReq::kBio: {
        // Unlike the nickname, the bio is not trimmed and may be empty, which clears it. 200 units
        // pass, 201 are refused.
        const QString bio = text(request.bio());
        if (bio.size() > 200) {
            throw Refusal(status::kBadRequest, QStringLiteral("Bio too long"));
        }
        _db.run("UPDATE users SET bio = ? WHERE uid = ?", bio, link.uid);
        break;
    }
    case wire::UpdateUserReq::FIELD_NOT_SET:
        throw Refusal(status::kBadRequest, QStringLiteral("Nothing to change"));
    }
    // The new stamp must be written before userRecord runs below, so that the reply and the pushes
    // carry it.
    _db.run("UPDATE users SET last_updated = ? WHERE uid = ?", nextStamp(), link.uid);

    wire::UpdateUserResp response;
    *response.mutable_user() = userRecord(link.uid);
    outcome.payload = bytes(response);

    wire::UserUpdatedNotif notif;
    *notif.mutable_user() = response.user();
    pushTo(outcome, link.uid, kUserUpdated, notif);
    // Looks the relation up from the other side: the owners who hold this user as a live contact.
    // The user was already served by the push above, so a row that names them as their own contact
    // is excluded to avoid a second one.
    auto watchers = _db.query(
        "SELECT owner_uid FROM contacts WHERE peer_uid = ? AND deleted = 0 AND owner_uid != ?",
        link.uid, link.uid);
    while (watchers.step()) {
        pushTo(outcome, watchers.int32(0), kUserUpdated, notif);
    }
}

void Service::listBotCommands(LinkIdentity&, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListBotCommandsReq>(payload);
    wire::ListBotCommandsResp response;
    // The stored position decides the order of the commands. A uid without commands, known or not,
    // gives an empty list.
    auto rows = _db.query(
        "SELECT cmd, description FROM bot_commands WHERE uid = ? ORDER BY position", request.uid());
    while (rows.step()) {
        auto* command = response.add_bot_commands();
        command->set_cmd(rows.text(0).toStdString());
        command->set_desc(rows.text(1).toStdString());
    }
    outcome.payload = bytes(response);
}

// The relation has a direction: the stamp and deleted flag come from the owner's row about the
// peer, not from the reverse row. Without a row only the user part is filled. The contact's
// deleted flag is separate from the one userRecord sets inside the user.
wire::Contact Service::contactRecord(int owner, int peer) {
    wire::Contact contact;
    auto row =
        _db.query("SELECT last_updated, deleted FROM contacts WHERE owner_uid = ? AND peer_uid = ?",
                  owner, peer);
    *contact.mutable_user() = userRecord(peer);
    if (row.step()) {
        contact.set_last_updated(row.int64(0));
        contact.set_deleted(row.boolean(1));
    }
    return contact;
}

void Service::listContacts(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListContactsReq>(payload);
    std::vector<std::pair<std::int64_t, int>> stamped;
    // Rows marked deleted are selected too, so a client that asks for changes since its offset
    // also learns of removals. The sort by last_updated has to stay, because the offset is
    // compared with that same column.
    auto rows = _db.query("SELECT last_updated, peer_uid FROM contacts WHERE owner_uid = ? AND "
                          "last_updated > ? ORDER BY last_updated, peer_uid",
                          link.uid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.emplace_back(rows.int64(0), rows.int32(1));
    }
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListContactsResp response;
    response.set_offset(page.offset);
    response.set_has_remaining(page.hasRemaining);
    for (int peer : page.rows) {
        *response.add_contacts() = contactRecord(link.uid, peer);
    }
    outcome.payload = bytes(response);
}

// Both users become each other's contacts, and their direct dialog says so.
void Service::linkContacts(int a, int b, Outcome* outcome) {
    // Two users 5 and 9 give the rows (5, 9) and (9, 5), each with a stamp of its own from
    // nextStamp.
    for (const auto& [owner, peer] : {std::pair{a, b}, std::pair{b, a}}) {
        // A row that was deleted earlier is revived in place. Its fresh stamp moves it past the
        // offsets clients already hold, so listContacts returns it again.
        _db.run("INSERT INTO contacts(owner_uid, peer_uid, last_updated, deleted) "
                "VALUES(?, ?, ?, 0) ON CONFLICT(owner_uid, peer_uid) DO UPDATE SET "
                "deleted = 0, last_updated = excluded.last_updated",
                owner, peer, nextStamp());
        // A null outcome stores the link without these pushes. Each owner otherwise gets the
        // contact as seen from their own side.
        if (outcome) {
            wire::ContactUpdatedNotif notif;
            *notif.mutable_contact() = contactRecord(owner, peer);
            pushTo(*outcome, owner, kContactUpdated, notif);
        }
    }
    wire::SystemMessage event;
    // Calling the mutable accessor is enough: it marks the empty contact_added message as present.
    event.mutable_contact_added();
    const QString dialogId = ensureDirectDialog(a, b);
    postSystem(dialogId, a, {b}, event, outcome);
}

void Service::addContact(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::AddContactReq>(payload);
    const int peer = request.uid();
    // Adding oneself gets the same answer as adding an unknown uid.
    if (peer == link.uid || !userExists(peer)) {
        throw Refusal(status::kNotFound, QStringLiteral("No such user"));
    }
    // Only the caller's live row counts. A deleted one leads back through linkContacts, which also
    // restamps the peer's row. If the contact is live already, nothing is written or pushed and
    // the reply just repeats the current record.
    const bool already =
        _db.scalar(0, "SELECT 1 FROM contacts WHERE owner_uid = ? AND peer_uid = ? AND deleted = 0",
                   link.uid, peer) != 0;
    if (!already) {
        linkContacts(link.uid, peer, &outcome);
    }
    wire::AddContactResp response;
    *response.mutable_contact() = contactRecord(link.uid, peer);
    outcome.payload = bytes(response);
}

} // namespace gwsim
