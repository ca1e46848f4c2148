// Live changes to one dialog: messages that arrive, sends of this account as they are placed and
// settle, and deletions.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/chat_viewer.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/message_content.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/detach.h"

#include <algorithm>
#include <limits>

namespace tovik {

bool DialogBloc::applyMessageCreated(const proto::Message& m) {
    auto& list = messages();
    auto& db = _services.account.db();
    const QString id = dialogId();
    if (m.type() == proto::MessageType::edit && m.editMessageId() > 0) {
        if (!heldById(m.messageId())) {
            list.push_back(m);
        }
        if (auto* target = heldById(m.editMessageId())) {
            target->setEditMessageId(m.messageId());
            target->setContent(m.content());
            // The links of the new text are found again when it is written.
            db.upsertMessage(*target);
        }
        db.upsertMessage(m);
        notify();
        return false;
    }
    if (m.type() == proto::MessageType::delete_) {
        if (!heldById(m.messageId())) {
            list.push_back(m);
            _services.messages.sortDialog(id);
        }
        db.upsertMessage(m);
        const auto& deleted = m.deletedMessageIds();
        markDeletedAndDecrement(std::vector<std::int64_t>(deleted.begin(), deleted.end()));
        notify();
        return false;
    }
    if (const QString clientId = m.clientMessageId(); !clientId.isEmpty()) {
        if (proto::Message* own = MessageService::findByClientId(list, clientId)) {
            // The echo of a send whose answer came first holds nothing new: the answer stored
            // that very message already.
            if (!(*own == m)) {
                *own = m;
                MessageService::settle(list, static_cast<std::size_t>(own - list.data()));
                db.upsertMessage(m);
            }
            if (_services.queue) {
                _services.queue->onEcho(id, clientId);
            }
            notify();
            return false;
        }
    }
    const bool isNew = heldById(m.messageId()) == nullptr;
    if (isNew) {
        list.push_back(m);
        MessageService::settle(list, list.size() - 1);
    }
    db.upsertMessage(m);
    _services.dialogs.stampMessage(id, m.timestamp());
    const bool activity = bumpActivity(m);
    if (isNew && m.messageId() > _dialog->maxReadMessageId() && m.senderUid() != ownUid()) {
        if (_viewer && _viewer->isAtBottom() && appHasFocus()) {
            vexo::detach(markRead(m.messageId()));
        } else if (contributesToUnread(m, ownUid())) {
            _dialog->setUnreadCount(_dialog->unreadCount() + 1);
        }
    }
    db.upsertDialog(*_dialog);
    notify();
    hydrateSenders({m});
    return activity;
}

bool DialogBloc::bumpActivity(const proto::Message& m) {
    if (m.messageId() > _dialog->lastMessageId()) {
        _dialog->setLastMessageId(m.messageId());
    }
    if (_dialog->lastUpdated() >= m.timestamp() || !draws(m)) {
        return false;
    }
    _dialog->setLastUpdated(m.timestamp());
    return true;
}

void DialogBloc::afterPendingInsert(const proto::Message& placeholder) {
    if (bumpActivity(placeholder)) {
        _services.dialogs.sortDialogs();
    }
    notify();
}

// The queue writes the record: once for a run of sends, not once a message.
void DialogBloc::afterPendingFinalize(const proto::Message& message) {
    _dialog->setMaxReadMessageId(std::max(_dialog->maxReadMessageId(), message.messageId()));
    _services.dialogs.stampMessage(dialogId(), message.timestamp());
    const bool activity = bumpActivity(message);
    if (activity) {
        _services.dialogs.sortDialogs();
    }
    notify();
}

QCoro::Task<void> DialogBloc::deleteMessages(std::vector<std::int64_t> messageIds,
                                             bool deleteForAll) {
    const auto self = vexo::weak(this);
    proto::DeleteMessagesReq request;
    request.setDialogId(dialogId());
    std::vector<proto::DeleteMessagesReqItem> items;
    for (const auto id : messageIds) {
        proto::DeleteMessagesReqItem item;
        item.setId(proto::DeleteMessagesReqItemIdMessageId{static_cast<std::int32_t>(id)});
        items.push_back(item);
    }
    request.setItems(std::move(items));
    request.setDeleteForAll(deleteForAll);
    auto deleting = _services.account.client().deleteMessages(request);
    co_await std::move(deleting);
    if (!self || disposed() || _services.account.retired()) {
        co_return;
    }
    markDeletedAndDecrement(messageIds);
    notify();
}

void DialogBloc::markDeletedAndDecrement(const std::vector<std::int64_t>& messageIds) {
    const std::int64_t own = ownUid();
    auto& db = _services.account.db();
    std::int64_t drop = 0;
    for (const auto id : messageIds) {
        if (auto* m = heldById(id)) {
            if (id > _dialog->maxReadMessageId() && m->senderUid() != own && draws(*m)) {
                ++drop;
            }
            m->setDeleted(true);
        }
        db.markMessageDeleted(dialogId(), id);
    }
    if (drop > 0) {
        const std::int64_t lowered =
            std::clamp<std::int64_t>(_dialog->unreadCount() - drop, 0, kUnreadCeiling);
        _dialog->setUnreadCount(static_cast<std::int32_t>(
            std::min<std::int64_t>(lowered, std::numeric_limits<std::int32_t>::max())));
        db.upsertDialog(*_dialog);
    }
}

} // namespace tovik
