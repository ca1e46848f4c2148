/*
 * Keeps the held messages of each dialog in one order and mirrors removals and deletion marks into
 * the database. `compareKeys` defines that order, and both `sortDialog` and `settle` restore it
 * after a change. Code that alters an id or adds a message in a held list has to call one of the
 * two, since the lists do not sort themselves.
 */
#include "app/core/dialogs/message_service.h"

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"

#include <algorithm>

namespace tovik {

MessageService::MessageService(AccountSession& account, db::LocalDb& db)
    : _account(account), _db(db) {}

int MessageService::compareKeys(std::int64_t idA, const QString& clientIdA, std::int64_t idB,
                                const QString& clientIdB) {
    // Id 0 marks a message that has not been sent. So 7 stands before 9, any sent message stands
    // before a placeholder, and two placeholders compare by client id.
    if (idA != 0 && idB != 0) {
        return idA < idB ? -1 : (idA > idB ? 1 : 0);
    }
    if (idA != 0) {
        return -1;
    }
    if (idB != 0) {
        return 1;
    }
    return clientIdA.compare(clientIdB) < 0 ? -1 : (clientIdA == clientIdB ? 0 : 1);
}

int MessageService::compareOrder(const proto::Message& a, const proto::Message& b) {
    return compareKeys(a.messageId(), a.clientMessageId(), b.messageId(), b.clientMessageId());
}

// Unlike `listFor`, a lookup here does not create a list.
const MessageService::HeldList* MessageService::find(const QString& dialogId) const {
    const auto it = _messagesByDialog.constFind(dialogId);
    return it == _messagesByDialog.constEnd() ? nullptr : &*it;
}

void MessageService::sortDialog(const QString& dialogId) {
    const auto it = _messagesByDialog.find(dialogId);
    if (it == _messagesByDialog.end()) {
        return;
    }
    const auto before = [](const proto::Message& a, const proto::Message& b) {
        return compareOrder(a, b) < 0;
    };
    // Most changes keep the order (an answer takes its placeholder's place): checking is a
    // fraction of moving every held message through a sort.
    if (!std::is_sorted(it->begin(), it->end(), before)) {
        std::stable_sort(it->begin(), it->end(), before);
    }
}

// Everything but the message at `index` must already be in order, because the binary searches rely
// on it. An index past the end is ignored.
void MessageService::settle(HeldList& list, std::size_t index) {
    if (index >= list.size()) {
        return;
    }
    const auto before = [](const proto::Message& a, const proto::Message& b) {
        return compareOrder(a, b) < 0;
    };
    const auto moved = list.begin() + static_cast<std::ptrdiff_t>(index);
    if (moved != list.begin() && before(*moved, *(moved - 1))) {
        // After the equal ones before it, as a stable sort would leave it.
        const auto place = std::upper_bound(list.begin(), moved, *moved, before);
        // Moves the message back: ids 1, 3, 5, 2 with index 3 find their place at 3 and become 1,
        // 2, 3, 5.
        std::rotate(place, moved, moved + 1);
    } else if (moved + 1 != list.end() && before(*(moved + 1), *moved)) {
        const auto place = std::lower_bound(moved + 1, list.end(), *moved, before);
        // Moves the message forward: ids 4, 2, 3, 5 with index 0 stop before 5 and become 2, 3, 4,
        // 5.
        std::rotate(moved, moved + 1, place);
    }
}

proto::Message* MessageService::findByClientId(HeldList& list, const QString& clientMessageId) {
    // Messages without a client id all carry the empty one, so searching for it would return an
    // unrelated message.
    if (clientMessageId.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(list.rbegin(), list.rend(), [&](const proto::Message& held) {
        return held.clientMessageId() == clientMessageId;
    });
    return found == list.rend() ? nullptr : &*found;
}

// With a first id of 100 and 40 pinned, 99 goes while 40, 100 and placeholders with id 0 stay. A
// first id of 0 or less sets no bound. The stored rows are trimmed even when no list is held.
void MessageService::dropBelowFirst(const proto::Dialog& dialog) {
    const std::int64_t first = dialog.firstMessageId();
    const auto& pinned = dialog.pinnedMessageIds();
    if (first <= 0) {
        return;
    }
    if (const auto it = _messagesByDialog.find(dialog.dialogId()); it != _messagesByDialog.end()) {
        std::erase_if(*it, [&](const proto::Message& m) {
            const std::int64_t id = m.messageId();
            return id > 0 && id < first && !pinned.contains(static_cast<std::int32_t>(id));
        });
    }
    _db.deleteMessagesBelow(dialog.dialogId(), first,
                            std::vector<std::int64_t>(pinned.begin(), pinned.end()));
}

// Deleted messages are marked and stay in the list, so positions and order hold. The database is
// marked for messages not held as well. A caller that passes `notify` as false has to rebuild the
// account itself.
void MessageService::applyEvents(const std::vector<proto::Event>& events, bool notify) {
    for (const auto& event : events) {
        const auto* deleted = std::get_if<proto::EventPayloadMessageDeleted>(&event.payload());
        if (!deleted) {
            continue;
        }
        for (const auto& m : deleted->messageDeleted.messages()) {
            if (const auto it = _messagesByDialog.find(m.dialogId());
                it != _messagesByDialog.end()) {
                for (auto& held : *it) {
                    if (held.messageId() == m.messageId()) {
                        held.setDeleted(true);
                    }
                }
            }
            _db.markMessageDeleted(m.dialogId(), m.messageId());
        }
    }
    if (notify) {
        _account.rebuild();
    }
}

} // namespace tovik
