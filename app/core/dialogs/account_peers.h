#pragma once

#include "app/core/db/pending_records.h"
#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovik {

// The outgoing queue as the dialog states see it: it learns that the service stored a queued
// message (its echo or a fetched copy), forgets a removed dialog's queue and lifts a cancel.
class PendingQueueHooks {
public:
    virtual ~PendingQueueHooks() = default;
    // Completes the queued send of `clientMessageId` if it is still open and deletes its row.
    virtual void onEcho(const QString& dialogId, const QString& clientMessageId) = 0;
    virtual void clearForDialog(const QString& dialogId) = 0;
    virtual void unCancelDialog(const QString& dialogId) = 0;
    // What the chat shows beside an own message: the state of a queued send (absent when the
    // queue does not hold it) and the encoded new content of an edit still on its way.
    virtual std::optional<PendingSendState> stateFor(const QString& clientMessageId) const {
        (void)clientMessageId;
        return std::nullopt;
    }
    virtual std::optional<QByteArray> editInFlight(std::int64_t messageId) const {
        (void)messageId;
        return std::nullopt;
    }
};

// The users and contacts as the dialogs and the notification dispatch reach them; the user
// service implements it.
class UserPeer {
public:
    virtual ~UserPeer() = default;
    // Loads the users not held yet; true when any was loaded.
    virtual QCoro::Task<bool> hydrateUsers(std::vector<std::int64_t> uids) = 0;
    virtual bool isBotUser(std::int64_t uid) const = 0;
    virtual void applyUser(const proto::User& user) = 0;
    virtual void applyContact(const proto::Contact& contact) = 0;
    // The user held in memory; null: the account database answers.
    virtual const proto::User* knownUser(std::int64_t uid) const = 0;
};

// The groups and their members as the dialogs and the notification dispatch reach them; the
// groups service implements it, with its member lists and its record of disbanded groups.
class GroupPeer {
public:
    virtual ~GroupPeer() = default;
    virtual bool holdsGroup(std::int64_t gid) const = 0;
    // Loads the group in the background; nothing when it is held.
    virtual void fetchGroup(std::int64_t gid) = 0;
    // True when the record was taken.
    virtual bool applyGroup(const proto::Group& group) = 0;
    virtual void purgeGroup(std::int64_t gid) = 0;
    virtual void tearDownDisbandedGroup(std::int64_t gid) = 0;
    virtual bool isDisbanded(std::int64_t gid) const = 0;
    virtual void applyMemberDelta(std::int64_t gid, const proto::GroupMember& member) = 0;
};

// The shared preferences as the notification dispatch reaches them; the preferences service
// implements it.
class PreferencePeer {
public:
    virtual ~PreferencePeer() = default;
    virtual void writePreference(const proto::SharedPreference& record) = 0;
};

// Whether a system message has a line in a dialog, with the names the people services hold.
class SystemLinePeer {
public:
    virtual ~SystemLinePeer() = default;
    virtual bool systemLineShows(const proto::Message& message,
                                 const proto::Dialog& dialog) const = 0;
};

// The other account services that the dialogs and the notification dispatch reach. Every one
// must be there: a graph without them is wired with stand-ins that say so in their names.
struct AccountPeers {
    UserPeer& users;
    GroupPeer& groups;
    PreferencePeer& preferences;
    // Null: the dialogs decide with their own view of the account (names from the database).
    const SystemLinePeer* systemLines = nullptr;
};

} // namespace tovik
