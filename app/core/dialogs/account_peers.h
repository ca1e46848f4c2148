#pragma once

#include "app/core/db/pending_records.h"
#include "shared/proto/messages/common_data.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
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

// The other account services that the dialogs and the notification dispatch reach. Each slot is
// filled by the service that owns the behaviour; an empty slot does nothing (answers false).
struct AccountPeers {
    // Users and contacts.
    // Loads the users not held yet; true when any was loaded.
    std::function<QCoro::Task<bool>(std::vector<std::int64_t> uids)> hydrateUsers;
    std::function<bool(std::int64_t uid)> isBotUser;
    std::function<void(const proto::User&)> applyUser;
    std::function<void(const proto::Contact&)> applyContact;
    // The user held in memory; empty: the account database answers.
    std::function<const proto::User*(std::int64_t uid)> knownUser;

    // Groups and members.
    std::function<bool(std::int64_t gid)> holdsGroup;
    std::function<void(std::int64_t gid)> ensureGroup;
    // True when the record was taken.
    std::function<bool(const proto::Group&)> applyGroup;
    std::function<void(std::int64_t gid)> purgeGroup;
    std::function<void(std::int64_t gid)> tearDownDisbandedGroup;
    std::function<bool(std::int64_t gid)> isDisbanded;
    std::function<void(std::int64_t gid, const proto::GroupMember&)> applyMemberDelta;

    // Shared preferences.
    std::function<void(const proto::SharedPreference&)> writePreference;

    // Whether a system message has a line in this dialog.
    std::function<bool(const proto::Message&, const proto::Dialog&)> systemLineShows;
};

} // namespace tovik
