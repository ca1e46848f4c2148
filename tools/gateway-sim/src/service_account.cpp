// Connection, sign-in and account commands (11-13, 15, 21-26).

#include "tools/gateway-sim/src/refusal.h"
#include "tools/gateway-sim/src/service.h"

#include <QRegularExpression>

namespace gwsim {

namespace {

constexpr std::uint16_t kConnectionEstablished = 21;

// Lengths are UTF-16 units and the letter and digit tests are Unicode ones, so letters of other
// scripts count too. "abcde1" passes, "abc12" fails with five units and "abcdef" fails for lack of
// a digit. registerUser and updatePassword both rely on this rule.
bool acceptablePassword(const QString& password) {
    bool letter = false;
    bool digit = false;
    for (const QChar c : password) {
        letter = letter || c.isLetter();
        digit = digit || c.isDigit();
    }
    return password.size() >= 6 && letter && digit;
}

// Only ASCII letters, digits, underscore and dot are accepted, so "a.b" passes while "ab" is too
// short and "a-b" has a character outside the set. The pattern is static and so is built once, on
// the first call.
bool acceptableUsername(const QString& username) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.]{3,32}$"));
    return pattern.match(username).hasMatch();
}

// The limit applies to the trimmed text, so a nickname of spaces counts as empty and outer spaces
// do not use up the 32 units.
bool acceptableNickname(const QString& nickname) {
    const QString trimmed = nickname.trimmed();
    return !trimmed.isEmpty() && trimmed.size() <= 32;
}

ConnectRecord recordOf(const QString& connectionId, const wire::ConnectReq& request) {
    const wire::DeviceInfo& device = request.device_info();
    ConnectRecord record;
    record.connectionId = connectionId;
    record.platform = text(wire::DeviceInfoPlatform_Name(device.platform()));
    record.appVersion = text(device.app_version());
    record.buildNumber = device.build_number();
    record.deviceModel = text(device.device_model());
    const std::pair<bool, const char*> others[] = {
        {device.has_device_serial(), "device_serial"},
        {device.has_device_system(), "device_system"},
        {device.has_device_lang(), "device_lang"},
        {device.has_device_timezone(), "device_timezone"},
        {device.has_app_lang(), "app_lang"},
        {device.has_device_name(), "device_name"},
    };
    // Optional fields are noted by name and never by value. A device that sent its name and its
    // language gives "device_lang", "device_name", in the order of the table above.
    for (const auto& [present, name] : others) {
        if (present) {
            record.otherFields << QString::fromLatin1(name);
        }
    }
    record.serverConfigVersion = request.server_config_version();
    return record;
}

} // namespace

// Stores the device details on the link for later: openSession saves them with the session when
// this link registers or signs in. No user is bound yet; auth does that.
void Service::connect(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ConnectReq>(payload);
    link.connected = true;
    link.deviceInfo = bytes(request.device_info());
    // The record starts without a user. auth finds it again by connection id and fills in the uid.
    _connects.push_back(recordOf(link.connectionId, request));
    wire::ConnectResp response;
    response.set_connection_id(link.connectionId.toStdString());
    response.set_server_timestamp(nowMs());
    outcome.payload = bytes(response);

    // The connection id goes out twice, in the response and in a push addressed to this same
    // connection.
    wire::ConnectionEstablishedNotif established;
    established.set_connection_id(link.connectionId.toStdString());
    Push push;
    push.connectionId = link.connectionId;
    push.notification = kConnectionEstablished;
    push.payload = bytes(established);
    outcome.pushes.push_back(std::move(push));
}

// Leaves the outcome untouched, so a heartbeat adds neither a payload nor a push.
void Service::heartbeat(LinkIdentity&, const QByteArray&, Outcome&) {}

// Binds the link to a user by the token that registerUser or login handed out. Those two leave
// link.uid and link.sessionId alone, so a client has to come here before commands that work on
// link.uid act for its user.
void Service::auth(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::AuthReq>(payload);
    auto session = _db.query("SELECT session_id, uid FROM sessions WHERE token_digest = ?",
                             PasswordHasher::tokenDigest(text(request.token())));
    // The token alone is not enough: the uid in the request must be the one that owns the session.
    // An unknown token and a mismatched uid get the same refusal.
    if (!session.step() || session.int32(1) != request.uid()) {
        throw Refusal(status::kSessionRefused, QStringLiteral("Session refused"));
    }
    link.uid = request.uid();
    link.sessionId = session.text(0);
    // Searches from the newest record back and stops at the first match, so if a link has sent
    // connect more than once, only its latest record gets the uid.
    for (auto record = _connects.rbegin(); record != _connects.rend(); ++record) {
        if (record->connectionId == link.connectionId) {
            record->uid = link.uid;
            break;
        }
    }
    wire::AuthResp response;
    response.set_session_id(link.sessionId.toStdString());
    outcome.payload = bytes(response);
}

// The parsed request is dropped; no state is changed and nothing is answered.
void Service::updateAppState(LinkIdentity&, const QByteArray& payload, Outcome&) {
    parse<wire::UpdateAppStateReq>(payload);
}

// Returns the plain token, which exists only here and in the caller's response, because the table
// keeps just its digest. auth digests the presented token and looks for that value. The sessionId
// pointer is written without a check, so it must not be null.
QString Service::openSession(int uid, const QByteArray& deviceInfo, QString* sessionId) {
    const QString token = PasswordHasher::randomHex(32);
    *sessionId = PasswordHasher::randomHex(12);
    _db.run("INSERT INTO sessions(session_id, uid, token_digest, device_info, created_at) "
            "VALUES(?, ?, ?, ?, ?)",
            *sessionId, uid, PasswordHasher::tokenDigest(token), deviceInfo, nowMs());
    return token;
}

void Service::registerUser(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::RegisterReq>(payload);
    const QString username = text(request.username());
    const QString password = text(request.password());
    const QString nickname = text(request.nickname()).trimmed();
    // The checks run in a fixed order and the first failure decides the status: a taken username
    // with a weak password is answered with kUsernameTaken.
    if (!acceptableUsername(username)) {
        throw Refusal(status::kBadRequest, QStringLiteral("Invalid username"));
    }
    if (uidOf(username) != 0) {
        throw Refusal(status::kUsernameTaken, QStringLiteral("Username already exists"));
    }
    if (!acceptablePassword(password)) {
        throw Refusal(status::kWeakPassword, QStringLiteral("Password too weak"));
    }
    if (!acceptableNickname(nickname)) {
        throw Refusal(status::kInvalidNickname, QStringLiteral("Invalid nickname"));
    }
    const auto hashed = _hasher.hash(password);
    // Salt and hash are stored together because verify needs both. The account starts with
    // activated at 0 until activate sets it.
    _db.run("INSERT INTO users(username, nickname, password_salt, password_hash, activated, "
            "last_updated) VALUES(?, ?, ?, ?, 0, ?)",
            username, nickname, hashed.salt, hashed.hash, nextStamp());
    // Must be read before openSession, which inserts a row of its own into sessions.
    const int uid = static_cast<int>(_db.lastInsertId());
    QString sessionId;
    wire::RegisterResp response;
    response.set_token(openSession(uid, link.deviceInfo, &sessionId).toStdString());
    *response.mutable_user() = userRecord(uid);
    outcome.payload = bytes(response);
}

// Opens a new session on each success and leaves earlier ones in place. An account that is not
// activated can sign in as well; the response only reports the flag.
void Service::login(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::LoginReq>(payload);
    auto row = _db.query("SELECT uid, password_salt, password_hash, activated, "
                         "must_change_password FROM users WHERE username = ?",
                         text(request.username()));
    // The same answer for an unknown user and a wrong password.
    if (!row.step() || !_hasher.verify(text(request.password()), row.blob(1), row.blob(2))) {
        throw Refusal(status::kWrongCredentials, QStringLiteral("Username or password incorrect"));
    }
    const int uid = row.int32(0);
    QString sessionId;
    wire::LoginResp response;
    response.set_token(openSession(uid, link.deviceInfo, &sessionId).toStdString());
    *response.mutable_user() = userRecord(uid);
    // Columns 3 and 4 are activated and must_change_password, so the row has to stay on this user
    // until here.
    response.set_activated(row.boolean(3));
    response.set_should_change_password(row.boolean(4));
    outcome.payload = bytes(response);
}

void Service::activate(LinkIdentity& link, const QByteArray& payload, Outcome&) {
    const auto request = parse<wire::ActivateReq>(payload);
    // Only the received code is trimmed. A configured code with outer spaces could never match.
    if (text(request.activation_code()).trimmed() != _options.activationCode) {
        throw Refusal(status::kInvalidActivationCode, QStringLiteral("Invalid activation code"));
    }
    _db.run("UPDATE users SET activated = 1, last_updated = ? WHERE uid = ?", nextStamp(),
            link.uid);
}

void Service::listSessions(LinkIdentity& link, const QByteArray&, Outcome& outcome) {
    wire::ListSessionsResp response;
    auto rows = _db.query(
        "SELECT session_id, device_info FROM sessions WHERE uid = ? ORDER BY created_at", link.uid);
    while (rows.step()) {
        auto* session = response.add_sessions();
        session->set_session_id(rows.text(0).toStdString());
        // Sessions without stored device details are still listed, just with device_info unset.
        if (!rows.isNull(1)) {
            const QByteArray device = rows.blob(1);
            session->mutable_device_info()->ParseFromArray(device.constData(),
                                                           static_cast<int>(device.size()));
        }
    }
    outcome.payload = bytes(response);
}

void Service::terminateSession(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::TerminateSessionReq>(payload);
    const QString sessionId = text(request.session_id());
    // The lookup falls back to 0 for an unknown id, so a session that does not exist and one owned
    // by another user get the same answer.
    if (_db.scalar(0, "SELECT uid FROM sessions WHERE session_id = ?", sessionId) != link.uid) {
        throw Refusal(status::kNotFound, QStringLiteral("No such session"));
    }
    _db.run("DELETE FROM sessions WHERE session_id = ?", sessionId);
    // Deleting the row stops the token from passing auth again. The id is also handed on in the
    // outcome, since links already bound to the session are not touched here.
    outcome.endedSessions.push_back(sessionId);
}

void Service::updatePassword(LinkIdentity& link, const QByteArray& payload, Outcome&) {
    const auto request = parse<wire::UpdatePasswordReq>(payload);
    auto row = _db.query("SELECT password_salt, password_hash FROM users WHERE uid = ?", link.uid);
    // The old password is checked before the new one is judged, so a wrong old password is
    // reported even if the new one is weak too.
    if (!row.step() || !_hasher.verify(text(request.old_password()), row.blob(0), row.blob(1))) {
        throw Refusal(status::kWrongPassword, QStringLiteral("Password incorrect"));
    }
    const QString newPassword = text(request.new_password());
    if (!acceptablePassword(newPassword)) {
        throw Refusal(status::kWeakPassword, QStringLiteral("Password too weak"));
    }
    const auto hashed = _hasher.hash(newPassword);
    // Clearing must_change_password here is what ends the should_change_password hint that login
    // reports.
    _db.run("UPDATE users SET password_salt = ?, password_hash = ?, must_change_password = 0 "
            "WHERE uid = ?",
            hashed.salt, hashed.hash, link.uid);
}

} // namespace gwsim
