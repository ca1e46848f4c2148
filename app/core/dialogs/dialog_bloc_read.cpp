// Read marking of one dialog: the own read position, the unread count that follows it, the read
// receipt that waits in the account database until the service acknowledged it, and the
// positions that the other side moves.

#include "app/core/db/local_db.h"
#include "app/core/dialogs/chat_viewer.h"
#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/message_service.h"
#include "vexo/src/core/detach.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace tovik {
namespace {

std::int32_t wireId(std::int64_t id) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(id, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void DialogBloc::bindViewer(ChatViewer& viewer) {
    if (!_viewer && !_unfollowFocus) {
        if (auto* owner = _services.account.appSession()) {
            _unfollowFocus = vexo::subscribe(owner->appFocused(), [self = vexo::weak(this)] {
                if (self && !self->disposed() && self->appHasFocus()) {
                    self->readShown();
                }
            });
        }
    }
    _viewer = &viewer;
    vexo::detach(markRead(_dialog->lastMessageId()));
}

void DialogBloc::unbindViewer(ChatViewer& viewer) {
    if (_viewer != &viewer) {
        return;
    }
    _viewer = nullptr;
    stopFollowingFocus();
}

void DialogBloc::stopFollowingFocus() {
    if (auto unfollow = std::exchange(_unfollowFocus, {})) {
        unfollow();
    }
}

bool DialogBloc::appHasFocus() const {
    auto* owner = _services.account.appSession();
    return owner != nullptr && owner->appFocused().value();
}

QCoro::Task<void> DialogBloc::markRead(std::int64_t messageId) {
    if (disposed() || _services.account.retired()) {
        co_return;
    }
    auto& db = _services.account.db();
    proto::Dialog& dialog = *_dialog;
    if (messageId <= 0) {
        // A dialog without messages cannot have unread ones.
        if (dialog.lastMessageId() == 0 && dialog.unreadCount() > 0) {
            dialog.setUnreadCount(0);
            db.upsertDialog(dialog);
            notify();
        }
        co_return;
    }
    if (!appHasFocus()) {
        co_return;
    }
    const std::int64_t old = dialog.maxReadMessageId();
    if (messageId <= old) {
        co_return;
    }
    dialog.setMaxReadMessageId(wireId(messageId));
    if (messageId < dialog.lastMessageId()) {
        lowerUnread(countUnreadInRange(old, messageId));
    } else {
        dialog.setUnreadCount(0);
    }
    db.upsertDialog(dialog);
    db.putSyncOffset(db::LocalDb::readSyncKey(dialogId()), messageId);
    notify();
    co_await sendRead();
}

void DialogBloc::readShown() {
    if (!_viewer) {
        return;
    }
    const std::int64_t upTo =
        _viewer->isAtBottom() ? _dialog->lastMessageId() : _viewer->maxVisibleMessageId();
    vexo::detach(markRead(upTo));
}

QCoro::Task<void> DialogBloc::sendRead() {
    if (_readSending) {
        // The running loop reads the stored receipt again after each answer.
        co_return;
    }
    const auto self = vexo::weak(this);
    AccountSession& account = _services.account;
    if (disposed() || account.retired()) {
        co_return;
    }
    _readSending = true;
    const QString key = db::LocalDb::readSyncKey(dialogId());
    std::optional<std::int64_t> pending = account.db().getSyncOffset(key);
    std::optional<std::int64_t> last;
    try {
        while (pending && pending != last) {
            const bool acknowledged = co_await readMessage(*pending);
            if (!self || disposed() || account.retired()) {
                // The bloc is finished; its flag stays set.
                co_return;
            }
            auto& db = account.db();
            if (acknowledged && db.getSyncOffset(key) == pending) {
                db.deleteSyncOffset(key);
            }
            last = pending;
            pending = db.getSyncOffset(key);
        }
    } catch (...) {
        // A failure other than the service's still lets later runs send.
        if (self) {
            _readSending = false;
        }
        throw;
    }
    _readSending = false;
}

QCoro::Task<bool> DialogBloc::readMessage(std::int64_t messageId) {
    const QString id = dialogId();
    proto::ReadMessageReq request;
    request.setDialogId(id);
    request.setMessageId(wireId(messageId));
    try {
        auto reading = _services.account.client().readMessage(request);
        co_await std::move(reading);
        co_return true;
    } catch (const RpcException& error) {
        qDebug().noquote() << QStringLiteral("[bloc] readMessage(") + id + QStringLiteral(", ") +
                                  QString::number(messageId) + QStringLiteral(") failed: ") +
                                  error.toString();
    }
    co_return false;
}

// ---- counting

bool DialogBloc::contributesToUnread(const proto::Message& m, std::int64_t own) const {
    return m.senderUid() != own && draws(m);
}

int DialogBloc::countUnreadInRange(std::int64_t from, std::optional<std::int64_t> to) const {
    const auto* held = _services.messages.find(dialogId());
    if (held == nullptr) {
        return 0;
    }
    const std::int64_t own = ownUid();
    return static_cast<int>(std::count_if(held->begin(), held->end(), [&](const auto& m) {
        const std::int64_t id = m.messageId();
        return id > from && (!to || id <= *to) && contributesToUnread(m, own);
    }));
}

std::int64_t DialogBloc::unreadBound(std::int64_t from, std::int64_t to) const {
    std::int64_t bound = to - from;
    if (const auto* held = _services.messages.find(dialogId())) {
        const std::int64_t own = ownUid();
        bound -= std::count_if(held->begin(), held->end(), [&](const auto& m) {
            const std::int64_t id = m.messageId();
            return id > from && id <= to && !contributesToUnread(m, own);
        });
    }
    return bound;
}

void DialogBloc::lowerUnread(std::int64_t by) {
    if (by <= 0) {
        return;
    }
    const std::int64_t lowered =
        std::clamp<std::int64_t>(std::int64_t{_dialog->unreadCount()} - by, 0, kUnreadCeiling);
    _dialog->setUnreadCount(static_cast<std::int32_t>(
        std::min<std::int64_t>(lowered, std::numeric_limits<std::int32_t>::max())));
}

void DialogBloc::mergeServerDialog(proto::Dialog& incoming) const {
    const proto::Dialog& local = *_dialog;
    const std::int64_t localRead = local.maxReadMessageId();
    if (incoming.maxReadMessageId() < localRead) {
        // This client has read further than the service knows: its receipt is on its way.
        incoming.setMaxReadMessageId(wireId(localRead));
        if (localRead < incoming.lastMessageId()) {
            const std::int64_t bound = unreadBound(localRead, incoming.lastMessageId());
            incoming.setUnreadCount(static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::min<std::int64_t>(incoming.unreadCount(), bound), 0,
                                         std::numeric_limits<std::int32_t>::max())));
        } else {
            incoming.setUnreadCount(local.unreadCount());
        }
    }
    incoming.setMaxDeliveredMessageId(
        std::max(incoming.maxDeliveredMessageId(), local.maxDeliveredMessageId()));
    incoming.setMaxCheckedMessageId(
        std::max(incoming.maxCheckedMessageId(), local.maxCheckedMessageId()));
}

// ---- positions the service pushes

void DialogBloc::applyMessageRead(std::int64_t maxReadMessageId) {
    proto::Dialog& dialog = *_dialog;
    const std::int64_t old = dialog.maxReadMessageId();
    if (disposed() || old >= maxReadMessageId) {
        return;
    }
    const int unread = countUnreadInRange(old, maxReadMessageId);
    dialog.setMaxReadMessageId(wireId(maxReadMessageId));
    lowerUnread(unread);
    if (dialog.lastMessageId() > 0 && maxReadMessageId >= dialog.lastMessageId()) {
        dialog.setUnreadCount(0);
    }
    _services.account.db().upsertDialog(dialog);
    notify();
}

void DialogBloc::applyMessageDelivered(std::int64_t maxDeliveredMessageId) {
    if (disposed() || maxDeliveredMessageId <= _dialog->maxDeliveredMessageId()) {
        return;
    }
    _dialog->setMaxDeliveredMessageId(wireId(maxDeliveredMessageId));
    _services.account.db().upsertDialog(*_dialog);
    notify();
}

void DialogBloc::applyMessageChecked(std::int64_t maxCheckedMessageId) {
    if (disposed() || maxCheckedMessageId <= _dialog->maxCheckedMessageId()) {
        return;
    }
    _dialog->setMaxCheckedMessageId(wireId(maxCheckedMessageId));
    _services.account.db().upsertDialog(*_dialog);
    notify();
}

} // namespace tovik
