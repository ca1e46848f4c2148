#pragma once

#include "app/core/dialogs/message_service.h"
#include "app/core/dialogs/outgoing_records.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class AppLocalizations;
class ChatViewer;
class DialogServices;
class MessageSource;
class PinStore;

// What the client knows about one dialog while the account graph lives: the dialog record (the
// very object that stands in the dialog list), the held messages, the pins, and the operations
// that keep memory and the account database consistent. Every change notifies the listeners
// once; the dialog list registers the account's rebuild as one of them.
class DialogBloc final : public vexo::Emitter, public vexo::HasWeak {
public:
    using HeldList = MessageService::HeldList;

    DialogBloc(DialogServices& services, std::shared_ptr<proto::Dialog> dialog);
    ~DialogBloc() override;

    const QString& dialogId() const { return _dialog->dialogId(); }
    proto::Dialog& dialog() const { return *_dialog; }
    const std::shared_ptr<proto::Dialog>& dialogPtr() const { return _dialog; }
    HeldList& messages();
    PinStore& pins();
    bool hydrated() const { return _hydrated; }

    // Takes a newer record of the service, keeping the local read pointers when they are ahead.
    // The user is a member again: a removal mark goes.
    void rebindDialog(std::shared_ptr<proto::Dialog> dialog);

    // The user was removed from this group while its chat was open: the tombstone the service
    // sent, and whether a dialog sweep found it. The chat shows the removed-from-group notice
    // while the mark stands, and the group is not offered as a place to send to.
    struct Removal {
        proto::Dialog tombstone;
        bool swept = false;
    };
    const std::optional<Removal>& removal() const { return _removal; }
    // Marks the removal and notifies; a tombstone no newer than the marked one changes nothing.
    // Whether the mark changed.
    bool markRemoved(const proto::Dialog& tombstone, bool swept);
    // Whether a message shows in the stream.
    bool draws(const proto::Message& message) const;

    // Pinning changes nothing here: the pin list arrives with the next dialog record.
    QCoro::Task<void> pin(std::int64_t messageId, bool notifyAll);
    QCoro::Task<void> unpin(std::int64_t messageId);

    // ---- the message window
    // First call: every stored message (plus unsent placeholders) becomes the held list.
    HeldList& hydrateFromDb();
    // Adds stored messages that are not held yet, without notifying.
    void seed(const std::vector<proto::Message>& messages);
    // Fills the gap between the dialog's sync offset and its last message id.
    QCoro::Task<void> sync();
    // Refetches the whole visible range and replaces the held copies.
    QCoro::Task<void> refreshMessages();
    QCoro::Task<std::optional<proto::Message>> fetchMessage(std::int64_t messageId);
    std::optional<proto::Message> held(std::int64_t messageId) const;
    QCoro::Task<void> reread(std::int64_t messageId);

    // ---- live messages
    // True when the dialog's activity time moved (the list needs sorting).
    bool applyMessageCreated(const proto::Message& message);
    void afterPendingInsert(const proto::Message& placeholder);
    void afterPendingFinalize(const proto::Message& message);
    QCoro::Task<void> deleteMessages(std::vector<std::int64_t> messageIds, bool deleteForAll);

    // ---- read marking and receipts (dialog_bloc_read.cpp)
    // The view that shows the dialog now; it must unbind before it goes. Binding marks the
    // whole dialog read.
    void bindViewer(ChatViewer& viewer);
    // Only the bound viewer unbinds; any other call does nothing.
    void unbindViewer(ChatViewer& viewer);
    ChatViewer* viewer() const { return _viewer; }
    // Raises the own read position to `messageId` while the window has focus, lowers the unread
    // count, keeps the receipt until the service acknowledged it and sends it. Completes when the
    // receipt run it started has ended. An id of 0 or below only clears a stale unread count of
    // a dialog without messages.
    QCoro::Task<void> markRead(std::int64_t messageId);
    // Marks read what the bound viewer shows: everything when it is at its newest end.
    void readShown();
    // Sends the stored receipt, and any raise of it made meanwhile; one run at a time. A failed
    // receipt stays stored for the next run.
    QCoro::Task<void> sendRead();
    // Held messages of others that show, with from < id (<= to when given).
    int countUnreadInRange(std::int64_t from, std::optional<std::int64_t> to = {}) const;

    // ---- display (dialog_bloc_display.cpp)
    // The dialog as the display mapping reads it; made on first use, lives as long as the bloc.
    const MessageSource& messageSource();
    // One-line previews in the language of `l10n` (the display passes the current one): of a
    // message (nothing for a system message without a line), and of the dialog's newest message
    // that shows, with the sender's name in a group.
    std::optional<QString> previewOf(const proto::Message& message, const AppLocalizations& l10n);
    QString previewText(const AppLocalizations& l10n);
    // The sender whose avatar stands beside the group preview; nothing when it names nobody.
    std::optional<std::int64_t> previewSenderUid(const AppLocalizations& l10n);

    // ---- pointers the other side moves
    void applyMessageRead(std::int64_t maxReadMessageId);
    void applyMessageDelivered(std::int64_t maxDeliveredMessageId);
    void applyMessageChecked(std::int64_t maxCheckedMessageId);

    // ---- the outgoing queue (dialog_bloc_outgoing.cpp)
    // The client message id once the message is shown and stored; the send goes on after.
    QCoro::Task<QString> enqueueMessage(EnqueueMessage request);
    QCoro::Task<std::vector<QString>> enqueueMessages(std::vector<EnqueueMessage> requests);
    QCoro::Task<std::optional<proto::Message>> retrySend(QString clientMessageId);
    // False while the message is on the wire; else the placeholder goes too.
    bool cancelSend(const QString& clientMessageId);
    std::optional<PendingSendState> pendingStateFor(const QString& clientMessageId) const;

    void dispose() override;
    // Listeners notified so far (what benchmarks watch).
    int notifications() const { return _notifications; }

private:
    // The largest unread count a dialog shows.
    static constexpr std::int64_t kUnreadCeiling = 2147483648LL;

    void notify();
    void store(const std::vector<proto::Message>& batch);
    void finalizeEchoedPending(const QList<QString>& echoedClientIds);
    std::int64_t firstUnheld(std::int64_t floor);
    void hydrateSenders(const std::vector<proto::Message>& messages);
    bool bumpActivity(const proto::Message& message);
    void markDeletedAndDecrement(const std::vector<std::int64_t>& messageIds);
    proto::Message* heldById(std::int64_t messageId);
    std::int64_t ownUid() const;

    // Read marking (dialog_bloc_read.cpp).
    QCoro::Task<bool> readMessage(std::int64_t messageId);
    bool contributesToUnread(const proto::Message& message, std::int64_t own) const;
    std::int64_t unreadBound(std::int64_t from, std::int64_t to) const;
    void mergeServerDialog(proto::Dialog& incoming) const;
    void lowerUnread(std::int64_t by);
    bool appHasFocus() const;
    void stopFollowingFocus();

    DialogServices& _services;
    std::shared_ptr<proto::Dialog> _dialog;
    bool _hydrated = false;
    std::unique_ptr<PinStore> _pins;
    int _notifications = 0;
    ChatViewer* _viewer = nullptr;
    std::function<void()> _unfollowFocus;
    bool _readSending = false;
    std::optional<Removal> _removal;
    std::shared_ptr<const MessageSource> _messageSource;
};

} // namespace tovik
