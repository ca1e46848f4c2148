#pragma once

#include "shared/proto/messages/common_data.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace tovik {

namespace db {
class LocalDb;
} // namespace db

class AccountSession;

// The messages held in memory for every dialog of the account, each list in the one order in
// which a dialog's messages are held and shown. Dialog states and the outgoing queue work on the
// same lists; a list, once made, stays for the life of the account graph.
class MessageService {
public:
    using HeldList = std::vector<proto::Message>;

    MessageService(AccountSession& account, db::LocalDb& db);

    // Sent messages by id first, then placeholders of queued messages by client id (which starts
    // with the creation time, so they stand in creation order).
    static int compareKeys(std::int64_t idA, const QString& clientIdA, std::int64_t idB,
                           const QString& clientIdB);
    static int compareOrder(const proto::Message& a, const proto::Message& b);

    // The held list of a dialog, made empty on first use.
    HeldList& listFor(const QString& dialogId) { return _messagesByDialog[dialogId]; }
    const HeldList* find(const QString& dialogId) const;
    void sortDialog(const QString& dialogId);
    // Moves the one message at `index` of an otherwise ordered list to its place: what an answer
    // or an echo that took a placeholder's place, or a message added at the end, needs, without
    // sorting every held message again.
    static void settle(HeldList& list, std::size_t index);
    // The held message of a client message id, looked for from the end, where placeholders and
    // the latest messages stand; null when none.
    static proto::Message* findByClientId(HeldList& list, const QString& clientMessageId);

    // Drops the held and stored messages below the dialog's first visible one, pinned ones and
    // placeholders excepted.
    void dropBelowFirst(const proto::Dialog& dialog);
    // Applies the service's events (message deletions for this user only).
    void applyEvents(const std::vector<proto::Event>& events, bool notify = true);

private:
    AccountSession& _account;
    db::LocalDb& _db;
    QHash<QString, HeldList> _messagesByDialog;
};

} // namespace tovik
