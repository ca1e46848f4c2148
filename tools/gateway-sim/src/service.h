#pragma once

#include "tools/gateway-sim/proto/gateway.pb.h"
#include "tools/gateway-sim/src/connect_record.h"
#include "tools/gateway-sim/src/database.h"
#include "tools/gateway-sim/src/file_store.h"
#include "tools/gateway-sim/src/password_hasher.h"
#include "tools/gateway-sim/src/refusal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gwsim {

// A protobuf string field as text.
inline QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The notification a dialog's change goes out as.
constexpr std::uint16_t kDialogUpdated = 16;

// What the service knows about the link a request arrived on.
struct LinkIdentity {
    QString connectionId;
    bool connected = false; // CONNECT was answered
    int uid = 0;            // set by a successful AUTH
    QString sessionId;
    QByteArray deviceInfo; // the encoded DeviceInfo of CONNECT
};

// A notification to deliver: to every authenticated link of `uid`, or to the links of
// `sessionId`, or to the one link `connectionId`.
struct Push {
    int uid = 0;
    QString sessionId;
    QString connectionId;
    std::uint16_t notification = 0;
    QByteArray payload;
};

// The result of one request.
struct Outcome {
    std::uint16_t status = 0;
    QByteArray payload;
    std::vector<Push> pushes;
    // Sign-in sessions that ended: their links are told (notification 11) and lose their AUTH.
    std::vector<QString> endedSessions;
};

struct ServiceOptions {
    int pageSize = 50;
    int passwordIterations = 20000;
    // The code that activates every newly registered account.
    QString activationCode = QStringLiteral("12345");
};

// The chat service behind the gateway: one handler per command over the SQLite state.
class Service {
public:
    // `isOnline` tells whether a user has an authenticated link (for delivery pointers); `files`
    // hands out the file host's URLs and knows which upload parts arrived.
    Service(Database& db, FileStore& files, ServiceOptions options,
            std::function<bool(int uid)> isOnline);

    Outcome handle(LinkIdentity& link, std::uint16_t command, const QByteArray& payload);

    static const char* commandName(std::uint16_t command);

    // What each connection's CONNECT said, in arrival order, with the uid its AUTH signed in.
    const std::vector<ConnectRecord>& connects() const { return _connects; }

    // ---- Direct operations for seeding the state; they bypass sign-in and push nothing. ----
    struct NewUser {
        QString username;
        QString password;
        QString nickname;
        QString bio;
        wire::UserType type = wire::USER_TYPE_NORMAL;
        bool activated = true;
        bool mustChangePassword = false;
        std::vector<std::pair<QString, QString>> botCommands;
    };
    int createUser(const NewUser& user);
    int uidOf(const QString& username);
    void makeContacts(int a, int b);
    int createGroup(int owner, const QString& name, const std::vector<int>& members,
                    const std::vector<int>& admins, const QString& desc);
    // Posts a text message as `sender`; returns its message id.
    int postText(int sender, const QString& dialogId, const QString& text);
    QString directDialogId(int a, int b) const;
    void makeDirectDialog(int a, int b);
    static QString groupDialogId(int gid);
    // While set (non-zero), changes are stamped at this time instead of now, so that a seeded
    // history happened days ago; the stamps keep rising all the same.
    void setSeedClock(std::int64_t ms) { _seedClock = ms; }
    // Moves a stored message to another time.
    void setMessageTime(const QString& dialogId, int messageId, std::int64_t timestampMs);
    // Stores a completed upload of `owner` holding `bytes`; returns its file id.
    QString storeFile(int owner, wire::FileType type, const QByteArray& bytes);
    void setGroupMuteAll(int gid, bool muteAll);
    int lastMessageIdOf(const QString& dialogId) { return lastMessageId(dialogId); }
    // Where each participant's read mark goes to finish a seeded history: the dialog's end, or
    // before the last `keptUnread[{uid, dialogId}]` messages of others.
    struct ReadTarget {
        int uid = 0;
        QString dialogId;
        int upTo = 0;
    };
    std::vector<ReadTarget>
    seedReadTargets(const std::map<std::pair<int, QString>, int>& keptUnread);
    // Dates every dialog view with messages back to its newest message, so that a seeded
    // account's chat list shows when each chat last spoke rather than when the seeding ended.
    // Only before any client has synchronised: it moves stamps below the sync cursors.
    void backdateSeededDialogViews();

    // One message of a history written in bulk.
    struct HistoryEntry {
        int sender = 0;
        std::int64_t timestamp = 0;
        QByteArray content; // an encoded Content
        int repliedMessageId = 0;
    };
    // Appends `entries` to the dialog in one go, in order (a large generated account); every
    // participant has read up to `readUpTo` messages from the end (0: all of them).
    void appendHistory(const QString& dialogId, const std::vector<HistoryEntry>& entries,
                       int unreadAtEnd);

private:
    using Handler = void (Service::*)(LinkIdentity&, const QByteArray&, Outcome&);
    struct Command {
        std::uint16_t id;
        const char* name;
        Handler handler;
        bool needsAuth;
    };
    static const std::vector<Command>& commands();
    static const Command* findCommand(std::uint16_t id);
    void checkAccountState(const LinkIdentity& link, std::uint16_t command);

    // ---- account (service_account.cpp) ----
    void connect(LinkIdentity&, const QByteArray&, Outcome&);
    void heartbeat(LinkIdentity&, const QByteArray&, Outcome&);
    void auth(LinkIdentity&, const QByteArray&, Outcome&);
    void updateAppState(LinkIdentity&, const QByteArray&, Outcome&);
    void registerUser(LinkIdentity&, const QByteArray&, Outcome&);
    void login(LinkIdentity&, const QByteArray&, Outcome&);
    void activate(LinkIdentity&, const QByteArray&, Outcome&);
    void listSessions(LinkIdentity&, const QByteArray&, Outcome&);
    void terminateSession(LinkIdentity&, const QByteArray&, Outcome&);
    void updatePassword(LinkIdentity&, const QByteArray&, Outcome&);
    QString openSession(int uid, const QByteArray& deviceInfo, QString* sessionId);

    // ---- users and contacts (service_people.cpp) ----
    void listUsersById(LinkIdentity&, const QByteArray&, Outcome&);
    void searchUser(LinkIdentity&, const QByteArray&, Outcome&);
    void updateUser(LinkIdentity&, const QByteArray&, Outcome&);
    void listBotCommands(LinkIdentity&, const QByteArray&, Outcome&);
    void listContacts(LinkIdentity&, const QByteArray&, Outcome&);
    void addContact(LinkIdentity&, const QByteArray&, Outcome&);
    wire::User userRecord(int uid);
    bool userExists(int uid);
    wire::Contact contactRecord(int owner, int peer);
    void linkContacts(int a, int b, Outcome* outcome);

    // ---- dialogs and messages (service_dialogs.cpp) ----
    void createDialog(LinkIdentity&, const QByteArray&, Outcome&);
    void listDialogs(LinkIdentity&, const QByteArray&, Outcome&);
    void sendMessage(LinkIdentity&, const QByteArray&, Outcome&);
    void listMessages(LinkIdentity&, const QByteArray&, Outcome&);
    void readMessage(LinkIdentity&, const QByteArray&, Outcome&);
    void deleteMessages(LinkIdentity&, const QByteArray&, Outcome&);
    void pinMessage(LinkIdentity&, const QByteArray&, Outcome&);
    // `uid` has received the dialog's messages up to `upTo`: raises its delivery mark and tells
    // the other participants their new delivered position when it rose.
    void markDelivered(int uid, const QString& dialogId, int upTo, Outcome& outcome);

    // A direct dialog between two users, created on first use; returns its id.
    QString ensureDirectDialog(int a, int b);
    // Makes `uid` a participant of `dialogId` (again), seeing messages from `firstMessageId` on.
    void joinDialog(int uid, const QString& dialogId, int firstMessageId);
    void leaveDialog(int uid, const QString& dialogId);
    bool isParticipant(int uid, const QString& dialogId);
    std::vector<int> participants(const QString& dialogId);
    // Refuses unless `uid` takes part in the dialog; returns the group id (0 for direct).
    int requireParticipant(int uid, const QString& dialogId);
    wire::Dialog dialogRecord(int uid, const QString& dialogId);
    int lastMessageId(const QString& dialogId);
    // Stores a message with the dialog's next id and fills in id and timestamp.
    wire::Message storeMessage(wire::Message message);
    std::optional<wire::Message> findMessage(const QString& dialogId, int messageId);
    // Tells every participant about a new message and moves their dialogs.
    void announceMessage(const wire::Message& message, Outcome& outcome);
    void announceDialog(const QString& dialogId, Outcome& outcome);
    void touchDialog(int uid, const QString& dialogId);
    wire::Message postSystem(const QString& dialogId, int operatorUid,
                             const std::vector<int>& targets, const wire::SystemMessage& event,
                             Outcome* outcome);

    // ---- bots (service_bot.cpp) ----
    // A command sent to a bot in a direct dialog gets the bot's answer.
    void answerBotCommand(const wire::Message& sent, Outcome& outcome);
    QString botAnswer(int botUid, const QString& command, const QString& argument);

    // ---- groups (service_groups.cpp) ----
    void listGroups(LinkIdentity&, const QByteArray&, Outcome&);
    void listGroupMembers(LinkIdentity&, const QByteArray&, Outcome&);
    void createGroupCommand(LinkIdentity&, const QByteArray&, Outcome&);
    void updateGroup(LinkIdentity&, const QByteArray&, Outcome&);
    void dismissGroup(LinkIdentity&, const QByteArray&, Outcome&);
    void addGroupMembers(LinkIdentity&, const QByteArray&, Outcome&);
    void deleteGroupMembers(LinkIdentity&, const QByteArray&, Outcome&);
    void updateGroupMember(LinkIdentity&, const QByteArray&, Outcome&);
    void leaveGroup(LinkIdentity&, const QByteArray&, Outcome&);
    int createGroupRecord(int owner, const QString& name, const std::vector<int>& members,
                          Outcome* outcome);
    wire::Group groupRecord(int gid, int uid);
    wire::GroupMember memberRecord(int gid, int uid);
    // The role of an active member, or -1 when `uid` is not one.
    int roleOf(int gid, int uid);
    void requireGroup(int gid);
    int requireRole(int gid, int uid, int minimumRole);
    std::vector<int> activeMembers(int gid);
    void touchGroup(int gid);
    void setMembership(int gid, int uid, int role, bool deleted);
    void announceGroup(int gid, const std::vector<int>& alsoTell, Outcome& outcome);
    void announceMembers(int gid, const std::vector<int>& changed, const std::vector<int>& alsoTell,
                         Outcome& outcome);

    // ---- preferences, events, lotteries, files (service_extras.cpp) ----
    void listSharedPreferences(LinkIdentity&, const QByteArray&, Outcome&);
    void updateSharedPreference(LinkIdentity&, const QByteArray&, Outcome&);
    void deleteSharedPreference(LinkIdentity&, const QByteArray&, Outcome&);
    void listEvents(LinkIdentity&, const QByteArray&, Outcome&);
    void createLottery(LinkIdentity&, const QByteArray&, Outcome&);
    void drawLottery(LinkIdentity&, const QByteArray&, Outcome&);
    void getLottery(LinkIdentity&, const QByteArray&, Outcome&);
    void uploadFiles(LinkIdentity&, const QByteArray&, Outcome&);
    void downloadFiles(LinkIdentity&, const QByteArray&, Outcome&);
    void completeFile(LinkIdentity&, const QByteArray&, Outcome&);
    void duplicateFile(LinkIdentity&, const QByteArray&, Outcome&);
    wire::SharedPreference preferenceRecord(int uid, const QString& category, const QString& key);
    wire::Lottery lotteryRecord(const QString& id, int uid);
    void recordEvent(int uid, const wire::Event& event, Outcome& outcome);

    // ---- shared helpers (service.cpp) ----
    // A change stamp: milliseconds since the epoch, strictly rising across the whole state.
    std::int64_t nextStamp();
    // The newest stamp handed out so far.
    std::int64_t lastStamp();
    static std::int64_t nowMs();
    template <typename Record> static Record parse(const QByteArray& payload) {
        Record record;
        if (!record.ParseFromArray(payload.constData(), static_cast<int>(payload.size()))) {
            throw Refusal(status::kBadRequest, QStringLiteral("Malformed request"));
        }
        return record;
    }
    static QByteArray bytes(const google::protobuf::MessageLite& record);
    void pushTo(Outcome& outcome, int uid, std::uint16_t notification,
                const google::protobuf::MessageLite& record);
    void createSchema();

    Database& _db;
    FileStore& _files;
    ServiceOptions _options;
    std::function<bool(int)> _isOnline;
    PasswordHasher _hasher;
    std::int64_t _seedClock = 0;
    std::vector<ConnectRecord> _connects;
};

// One page of records listed after a cursor: the records whose stamp is above `offset`, in stamp
// order, at most `pageSize` of them (never splitting records that share a stamp).
template <typename Row> struct Page {
    std::vector<Row> rows;
    std::int64_t offset = 0;
    bool hasRemaining = false;
};

template <typename Row>
Page<Row> cutPage(std::vector<std::pair<std::int64_t, Row>> stamped, std::int64_t offset,
                  int pageSize) {
    Page<Row> page;
    page.offset = offset;
    std::size_t count = 0;
    for (; count < stamped.size(); ++count) {
        const bool full = static_cast<int>(count) >= pageSize;
        if (full && stamped[count].first != page.offset) {
            break;
        }
        page.offset = stamped[count].first;
        page.rows.push_back(std::move(stamped[count].second));
    }
    page.hasRemaining = count < stamped.size();
    return page;
}

} // namespace gwsim
