/*
 * Runs gateway commands against the chat state kept in SQLite. A request is looked up in a command
 * table, checked for connection, sign-in and account state, and then run by its handler inside one
 * transaction. The handler fills an Outcome with a payload and queued pushes, or throws a Refusal,
 * which becomes the status and error payload while the state is rolled back. Changes are dated by
 * strictly rising stamps whose last value is stored in the database. The seeding methods at the
 * end open their own transactions and use the same helpers, but skip the request checks.
 */
#include "tools/gateway-sim/src/service.h"

#include "tools/gateway-sim/src/refusal.h"

#include <QDateTime>

#include <algorithm>

namespace gwsim {

namespace {

// Every statement is IF NOT EXISTS, so running the script on an existing database keeps its rows.
// It also keeps the existing tables' columns: a column added here does not appear in a database
// created earlier. Usernames are unique without regard to ASCII case, so "Anna" and "anna" cannot
// both exist.
const char* const kServiceSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  uid INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  nickname TEXT NOT NULL DEFAULT '',
  bio TEXT NOT NULL DEFAULT '',
  type INTEGER NOT NULL DEFAULT 0,
  avatar BLOB,
  password_salt BLOB NOT NULL,
  password_hash BLOB NOT NULL,
  activated INTEGER NOT NULL DEFAULT 1,
  must_change_password INTEGER NOT NULL DEFAULT 0,
  last_updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  session_id TEXT PRIMARY KEY,
  uid INTEGER NOT NULL REFERENCES users(uid),
  token_digest BLOB NOT NULL UNIQUE,
  device_info BLOB,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS bot_commands(
  uid INTEGER NOT NULL REFERENCES users(uid), position INTEGER NOT NULL,
  cmd TEXT NOT NULL, description TEXT NOT NULL, PRIMARY KEY(uid, position));
CREATE TABLE IF NOT EXISTS contacts(
  owner_uid INTEGER NOT NULL REFERENCES users(uid), peer_uid INTEGER NOT NULL REFERENCES users(uid),
  last_updated INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(owner_uid, peer_uid));
CREATE TABLE IF NOT EXISTS chat_groups(
  gid INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_uid INTEGER NOT NULL, name TEXT NOT NULL, avatar BLOB, description TEXT NOT NULL DEFAULT '',
  mute_all INTEGER NOT NULL DEFAULT 0, hide_members INTEGER NOT NULL DEFAULT 0,
  hide_history INTEGER NOT NULL DEFAULT 0, dismissed INTEGER NOT NULL DEFAULT 0,
  last_updated INTEGER NOT NULL, member_updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS members(
  gid INTEGER NOT NULL REFERENCES chat_groups(gid), uid INTEGER NOT NULL REFERENCES users(uid),
  role INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, last_updated INTEGER NOT NULL,
  PRIMARY KEY(gid, uid));
CREATE TABLE IF NOT EXISTS dialogs(
  dialog_id TEXT PRIMARY KEY, gid INTEGER, uid_a INTEGER, uid_b INTEGER,
  last_message_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS dialog_views(
  uid INTEGER NOT NULL, dialog_id TEXT NOT NULL REFERENCES dialogs(dialog_id),
  first_message_id INTEGER NOT NULL DEFAULT 1, max_read INTEGER NOT NULL DEFAULT 0,
  max_delivered INTEGER NOT NULL DEFAULT 0, flags INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0, last_updated INTEGER NOT NULL,
  PRIMARY KEY(uid, dialog_id));
CREATE TABLE IF NOT EXISTS messages(
  dialog_id TEXT NOT NULL REFERENCES dialogs(dialog_id), message_id INTEGER NOT NULL,
  type INTEGER NOT NULL, sender_uid INTEGER NOT NULL, timestamp INTEGER NOT NULL,
  content BLOB, replied_message_id INTEGER NOT NULL DEFAULT 0,
  edit_message_id INTEGER NOT NULL DEFAULT 0, deleted_message_ids BLOB,
  client_message_id TEXT NOT NULL DEFAULT '', deleted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(dialog_id, message_id));
CREATE INDEX IF NOT EXISTS messages_by_client_id ON messages(dialog_id, sender_uid, client_message_id);
CREATE TABLE IF NOT EXISTS hidden_messages(
  uid INTEGER NOT NULL, dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL,
  PRIMARY KEY(uid, dialog_id, message_id));
CREATE TABLE IF NOT EXISTS pins(
  dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL, pinned_at INTEGER NOT NULL,
  PRIMARY KEY(dialog_id, message_id));
CREATE TABLE IF NOT EXISTS preferences(
  uid INTEGER NOT NULL, category TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL DEFAULT '',
  deleted INTEGER NOT NULL DEFAULT 0, last_updated INTEGER NOT NULL,
  PRIMARY KEY(uid, category, key));
CREATE TABLE IF NOT EXISTS events(
  uid INTEGER NOT NULL, created_at INTEGER NOT NULL, record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS lotteries(
  id TEXT PRIMARY KEY, dialog_id TEXT NOT NULL, message_id INTEGER NOT NULL,
  owner_uid INTEGER NOT NULL, created_at INTEGER NOT NULL, finished_at INTEGER NOT NULL,
  total INTEGER NOT NULL, title TEXT NOT NULL, amount INTEGER NOT NULL,
  random INTEGER NOT NULL, include_sender INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS lottery_shares(
  lottery_id TEXT NOT NULL REFERENCES lotteries(id), position INTEGER NOT NULL,
  amount INTEGER NOT NULL, uid INTEGER, drawn_at INTEGER,
  PRIMARY KEY(lottery_id, position));
CREATE TABLE IF NOT EXISTS files(
  file_id TEXT PRIMARY KEY, owner_uid INTEGER NOT NULL, type INTEGER NOT NULL,
  size INTEGER NOT NULL, completed INTEGER NOT NULL DEFAULT 0);
)sql";

} // namespace

// The hasher reads `_options`, not `options`, which has been moved from by then; this relies on
// `_options` being declared before `_hasher` in the class, since members are initialised in
// declaration order. Creating the schema here lets the other methods take the tables for granted.
Service::Service(Database& db, FileStore& files, ServiceOptions options,
                 std::function<bool(int)> isOnline)
    : _db(db)
    , _files(files)
    , _options(std::move(options))
    , _isOnline(std::move(isOnline))
    , _hasher(_options.passwordIterations) {
    createSchema();
}

void Service::createSchema() {
    _db.exec(kServiceSchema);
}

// Each row ties a wire id to a name for display, a handler and whether the link must be signed in.
// A new command needs a row here, or handle() answers it with kNotImplemented. The commands marked
// false are those a client may need before it has signed in. The table is built on the first call
// and never changes afterwards.
const std::vector<Service::Command>& Service::commands() {
    static const std::vector<Command> table = {
        {11, "connect", &Service::connect, false},
        {12, "heartbeat", &Service::heartbeat, false},
        {13, "auth", &Service::auth, false},
        {15, "updateAppState", &Service::updateAppState, true},
        {21, "register", &Service::registerUser, false},
        {22, "login", &Service::login, false},
        {23, "activate", &Service::activate, true},
        {24, "listSessions", &Service::listSessions, true},
        {25, "terminateSession", &Service::terminateSession, true},
        {26, "updatePassword", &Service::updatePassword, true},
        {31, "listUsersById", &Service::listUsersById, true},
        {32, "searchUser", &Service::searchUser, true},
        {33, "updateUser", &Service::updateUser, true},
        {34, "listBotCommands", &Service::listBotCommands, true},
        {41, "listContacts", &Service::listContacts, true},
        {42, "addContact", &Service::addContact, true},
        {51, "listGroups", &Service::listGroups, true},
        {52, "listGroupMembers", &Service::listGroupMembers, true},
        {53, "createGroup", &Service::createGroupCommand, true},
        {54, "updateGroup", &Service::updateGroup, true},
        {55, "dismissGroup", &Service::dismissGroup, true},
        {56, "addGroupMembers", &Service::addGroupMembers, true},
        {57, "deleteGroupMembers", &Service::deleteGroupMembers, true},
        {58, "updateGroupMember", &Service::updateGroupMember, true},
        {59, "leaveGroup", &Service::leaveGroup, true},
        {71, "createDialog", &Service::createDialog, true},
        {72, "listDialogs", &Service::listDialogs, true},
        {91, "sendMessage", &Service::sendMessage, true},
        {92, "listMessages", &Service::listMessages, true},
        {94, "readMessage", &Service::readMessage, true},
        {95, "deleteMessages", &Service::deleteMessages, true},
        {96, "pinMessage", &Service::pinMessage, true},
        {121, "uploadFiles", &Service::uploadFiles, true},
        {122, "downloadFiles", &Service::downloadFiles, true},
        {123, "completeFile", &Service::completeFile, true},
        {124, "duplicateFile", &Service::duplicateFile, true},
        {131, "listSharedPreferences", &Service::listSharedPreferences, true},
        {132, "updateSharedPreference", &Service::updateSharedPreference, true},
        {133, "deleteSharedPreference", &Service::deleteSharedPreference, true},
        {141, "listEvents", &Service::listEvents, true},
        {151, "createLottery", &Service::createLottery, true},
        {152, "drawLottery", &Service::drawLottery, true},
        {153, "getLottery", &Service::getLottery, true},
    };
    return table;
}

// Scans the table for the id and returns null when there is no such row. The pointer refers into
// the static table, so it stays valid after the call.
const Service::Command* Service::findCommand(std::uint16_t id) {
    const auto& table = commands();
    auto it =
        std::find_if(table.begin(), table.end(), [id](const Command& c) { return c.id == id; });
    return it == table.end() ? nullptr : &*it;
}

const char* Service::commandName(std::uint16_t command) {
    const Command* found = findCommand(command);
    return found ? found->name : "unknown";
}

// Turns each failure thrown in the try block into an Outcome, so the caller tells success from
// refusal by the status alone. `link` is passed on to the handler by reference, which is how a
// command can change what later requests on the same link may do.
Outcome Service::handle(LinkIdentity& link, std::uint16_t command, const QByteArray& payload) {
    Outcome outcome;
    const Command* found = findCommand(command);
    // An unknown id is answered before the connection check and with an empty payload: id 14,
    // which has no row, gets kNotImplemented even on a link that never sent CONNECT.
    if (!found) {
        outcome.status = status::kNotImplemented;
        return outcome;
    }
    try {
        // Command 11 is CONNECT itself and 12 the heartbeat, so both must work on a fresh link.
        // Auth, register and login (13, 21, 22) do need CONNECT first, although they need no
        // sign-in.
        if (command != 11 && command != 12 && !link.connected) {
            throw Refusal(status::kBadRequest, QStringLiteral("CONNECT first"));
        }
        if (found->needsAuth) {
            if (link.uid == 0) {
                throw Refusal(status::kUnauthenticated, QStringLiteral("Not signed in"));
            }
            // Read from the database on each such request, so a changed account state applies to
            // links that are already signed in.
            checkAccountState(link, command);
        }
        // Opened after the checks, so a request they refuse starts no transaction. If the handler
        // throws, commit() is skipped and its database writes are undone. Changes it has already
        // made to `link` are plain memory and are not undone, so a handler should alter `link`
        // only once nothing after it can fail.
        Database::Transaction transaction(_db);
        (this->*found->handler)(link, payload, outcome);
        transaction.commit();
    } catch (const Refusal& refusal) {
        // Starting from an empty Outcome drops any pushes and ended sessions the handler queued
        // before it threw; they would announce changes that were rolled back.
        outcome = Outcome{};
        outcome.status = refusal.status();
        wire::SystemErrorData error;
        error.set_message(refusal.message().toStdString());
        outcome.payload = bytes(error);
    } catch (const std::exception&) {
        // A fault of the simulator itself (a failed statement): the request fails, the link and
        // the state (rolled back) stay usable.
        outcome = Outcome{};
        // The client gets a fixed text, and the exception's own message is not passed on.
        outcome.status = status::kInternalError;
        wire::SystemErrorData error;
        error.set_message("Internal error");
        outcome.payload = bytes(error);
    }
    return outcome;
}

// Tests the password rule before the activation rule, and the order shows: an account that is both
// inactive and due a new password is refused even command 23 (activate) until its
// must_change_password flag is cleared. Commands 15, 24, 25 and 26 pass both rules.
void Service::checkAccountState(const LinkIdentity& link, std::uint16_t command) {
    auto row =
        _db.query("SELECT activated, must_change_password FROM users WHERE uid = ?", link.uid);
    // The link can still carry the uid of a user whose row is gone, which is answered with
    // kSessionRefused rather than kForbidden.
    if (!row.step()) {
        throw Refusal(status::kSessionRefused, QStringLiteral("Account no longer exists"));
    }
    // Commands that a half-finished account (awaiting activation or a new password) may use.
    const bool accountCommand = command == 15 || command == 24 || command == 25 || command == 26;
    if (row.boolean(1) && !accountCommand) {
        throw Refusal(status::kForbidden, QStringLiteral("Password change required"));
    }
    // Command 23 is exempt here because it is the one that activates the account.
    if (!row.boolean(0) && !accountCommand && command != 23) {
        throw Refusal(status::kForbidden, QStringLiteral("Account not activated"));
    }
}

std::int64_t Service::nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t Service::lastStamp() {
    return _db.scalar(0, "SELECT value FROM meta WHERE key = 'stamp'");
}

// Takes the clock, or the seed clock while that is non-zero, but at least one more than the last
// stamp. The new value is stored at once, so two calls never return the same stamp. Inside a
// transaction that rolls back, the stored value goes back too.
std::int64_t Service::nextStamp() {
    const std::int64_t last = _db.scalar(0, "SELECT value FROM meta WHERE key = 'stamp'");
    // With a last stamp of 1000, a clock at 5000 gives 5000, while a clock at 1000 or set back to
    // 400 gives 1001. A fixed seed clock therefore counts up by one from its start.
    const std::int64_t stamp = std::max(_seedClock != 0 ? _seedClock : nowMs(), last + 1);
    // One row holds the counter: the first call inserts it and later ones overwrite it through the
    // conflict clause.
    _db.run("INSERT INTO meta(key, value) VALUES('stamp', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            stamp);
    return stamp;
}

// The size is passed explicitly because protobuf bytes may contain zeros, at which a constructor
// expecting a terminated string would stop.
QByteArray Service::bytes(const google::protobuf::MessageLite& record) {
    const std::string serialized = record.SerializeAsString();
    return QByteArray(serialized.data(), static_cast<qsizetype>(serialized.size()));
}

// Only queues the notification in `outcome`; nothing is sent here. Leaving sessionId and
// connectionId empty addresses it to the user's authenticated links.
void Service::pushTo(Outcome& outcome, int uid, std::uint16_t notification,
                     const google::protobuf::MessageLite& record) {
    Push push;
    push.uid = uid;
    push.notification = notification;
    push.payload = bytes(record);
    outcome.pushes.push_back(std::move(push));
}

// Sorting the two uids gives a pair one id whichever user comes first: (7, 3) and (3, 7) both
// become "U-3-7".
QString Service::directDialogId(int a, int b) const {
    return QStringLiteral("U-%1-%2").arg(std::min(a, b)).arg(std::max(a, b));
}

QString Service::groupDialogId(int gid) {
    return QStringLiteral("G-%1").arg(gid);
}

// The column's NOCASE collation applies to this comparison too, so ASCII letter case in `username`
// does not matter.
int Service::uidOf(const QString& username) {
    return static_cast<int>(_db.scalar(0, "SELECT uid FROM users WHERE username = ?", username));
}

// ---- seeding ----

int Service::createUser(const NewUser& user) {
    // Covers the user row, its stamp and the bot commands, so a failure midway leaves no user
    // without its commands.
    Database::Transaction transaction(_db);
    const auto hashed = _hasher.hash(user.password);
    _db.run("INSERT INTO users(username, nickname, bio, type, password_salt, password_hash, "
            "activated, must_change_password, last_updated) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
            user.username, user.nickname, user.bio, static_cast<int>(user.type), hashed.salt,
            hashed.hash, user.activated, user.mustChangePassword, nextStamp());
    // Must be read before the bot_commands inserts, each of which moves SQLite's last insert id.
    // nextStamp() writes a row as well, but as an argument it has finished before the user row is
    // inserted.
    const int uid = static_cast<int>(_db.lastInsertId());
    int position = 0;
    for (const auto& [cmd, desc] : user.botCommands) {
        _db.run("INSERT INTO bot_commands(uid, position, cmd, description) VALUES(?, ?, ?, ?)", uid,
                position++, cmd, desc);
    }
    transaction.commit();
    return uid;
}

void Service::makeContacts(int a, int b) {
    Database::Transaction transaction(_db);
    // The null stands for having no Outcome to collect pushes in, since seeding notifies nobody.
    linkContacts(a, b, nullptr);
    transaction.commit();
}

int Service::createGroup(int owner, const QString& name, const std::vector<int>& members,
                         const std::vector<int>& admins, const QString& desc) {
    Database::Transaction transaction(_db);
    const int gid = createGroupRecord(owner, name, members, nullptr);
    // A second pass gives the admins their role, because createGroupRecord() takes a single member
    // list without roles. It has to come after that call, as rows in `members` refer to the
    // group's gid.
    for (int admin : admins) {
        setMembership(gid, admin, wire::ROLE_ADMIN, false);
    }
    // This statement changes the description alone and leaves last_updated as it was.
    _db.run("UPDATE chat_groups SET description = ? WHERE gid = ?", desc, gid);
    touchGroup(gid);
    transaction.commit();
    return gid;
}

void Service::makeDirectDialog(int a, int b) {
    Database::Transaction transaction(_db);
    const QString dialogId = ensureDirectDialog(a, b);
    touchDialog(a, dialogId);
    touchDialog(b, dialogId);
    transaction.commit();
}

int Service::postText(int sender, const QString& dialogId, const QString& text) {
    Database::Transaction transaction(_db);
    wire::Content content;
    content.mutable_text()->set_text(text.toStdString());
    wire::Message message;
    message.set_dialog_id(dialogId.toStdString());
    message.set_sender_uid(sender);
    message.set_type(wire::MESSAGE_TYPE_NORMAL);
    // The text is nested twice: a Content record is serialised first and its bytes become the
    // message's content field.
    message.set_content(content.SerializeAsString());
    // storeMessage() works on its own copy, so the new id is found in `stored`, while `message`
    // stays without one.
    const wire::Message stored = storeMessage(message);
    for (int uid : participants(dialogId)) {
        touchDialog(uid, dialogId);
        // The sender counts as having read their own message, so their read mark moves to its id.
        // This loop sets no read mark for the other participants.
        if (uid == sender) {
            _db.run("UPDATE dialog_views SET max_read = ? WHERE uid = ? AND dialog_id = ?",
                    stored.message_id(), uid, dialogId);
        }
    }
    transaction.commit();
    return stored.message_id();
}

} // namespace gwsim
