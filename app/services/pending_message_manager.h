#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/outgoing_queue.h"
#include "app/core/dialogs/outgoing_records.h"
#include "app/services/serial_chains.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

class AccountSession;
class DialogServices;

// The outgoing message queue of one signed-in account. A message is shown at once as a
// placeholder in its dialog's held list and stored as a row of pending_messages before anything
// goes on the wire; it is sent in enqueue order within its dialog (dialogs don't wait for each
// other), parked while the connection is not authenticated, sent again after reconnecting, given
// up after repeated network failures or any other failure, and on success replaced by the message
// the service stored. Listeners re-read send states through `stateFor`.
//
// Three stores hold a queued message and are kept in step: the live record, the row and the
// placeholder. A row outlives the process; `restoreFromDb` rebuilds the records at start-up.
class PendingMessageManager final : public vexo::Emitter,
                                    public PendingQueueHooks,
                                    public OutgoingQueue,
                                    public vexo::HasWeak {
public:
    // A re-drive after reconnecting happens at most this many times; the next network failure
    // is final.
    static constexpr std::int64_t kMaxAutomaticRedrives = 3;

    explicit PendingMessageManager(AccountSession& account);
    ~PendingMessageManager() override;

    // Joins the graph once its dialog services exist: restores the stored queue during the
    // start-up reading and follows the connection's authentication.
    void plugIn();

    // The client message id once the placeholder and the row exist; the send goes on after.
    QCoro::Task<QString> enqueue(QString dialogId, EnqueueMessage request) override;
    QCoro::Task<std::vector<QString>> enqueueAll(QString dialogId,
                                                 std::vector<EnqueueMessage> requests) override;
    // Sends a FailedSend message again: the stored message, or none when it fails again, is
    // withdrawn or echoed, or was not in FailedSend.
    QCoro::Task<std::optional<proto::Message>> retrySend(QString dialogId,
                                                         QString clientMessageId) override;
    // False (and nothing changes) while the message is on the wire; else it is withdrawn. The
    // caller removes the placeholder.
    bool cancel(const QString& dialogId, const QString& clientMessageId) override;

    // PendingQueueHooks
    void onEcho(const QString& dialogId, const QString& clientMessageId) override;
    void clearForDialog(const QString& dialogId) override;
    void unCancelDialog(const QString& dialogId) override;

    // Rebuilds the queue of one dialog from its rows (ascending creation time).
    void seedFromDb(const QString& dialogId, const std::vector<PendingMessage>& rows);
    // Start-up: seeds every listed dialog that has rows; rows of other dialogs stay untouched.
    void restoreFromDb();

    // The live state, or none when the message is not live.
    std::optional<PendingSendState> stateFor(const QString& clientMessageId) const override;
    // The new content of an edit of `messageId` still on its way, encoded.
    std::optional<QByteArray> editInFlight(std::int64_t messageId) const override;
    // The live record, or none.
    const PendingMessageContext* contextFor(const QString& clientMessageId) const;

    void dispose() override;

private:
    using Context = std::shared_ptr<PendingMessageContext>;
    using Row = PendingMessage;

    DialogServices& dialogServices() const;
    bool authenticated() const;
    std::int64_t nextSeq() { return _seq++; }
    QString cidFor(const EnqueueMessage& request) const;
    bool isCancelled(const PendingMessageContext& context) const;
    bool live(const Context& context) const;

    QCoro::Task<void> registerAndDrive(QString dialogId, EnqueueMessage request,
                                       vexo::Promise<QString> done);
    Context registerRequest(const QString& dialogId, const EnqueueMessage& request);
    void insertPlaceholder(const QString& dialogId, const proto::Message& placeholder);
    std::optional<proto::Message> placeholderFor(const PendingMessageContext& context) const;
    void drive(const Context& context);
    void driveRetry(const Context& context, const Row& row);
    void wireSend(const Context& context, const char* origin);
    QCoro::Task<void> wireSendNow(Context context, const char* origin);
    void finalize(const Context& context, const proto::Message& stored);
    void classifyFailure(const Context& context, std::exception_ptr error);
    QCoro::Task<void> forceReconnect();
    void markFailed(const Context& context);
    void failOnThrow(const Context& context, const std::function<void()>& step);
    void setState(PendingMessageContext& context, PendingSendState state);
    // Frees the dialog's wire place and upload slot held by the message (media sends).
    void releaseSlotAndKick(const Context& context);
    void withdraw(const QString& dialogId, const QString& clientMessageId);
    Context take(const QString& clientMessageId);
    void onSessionChanged();
    void flushWaitingForNetwork();
    void printDebug(const QString& line);

    AccountSession& _account;
    bool _wasAuthenticated = false;
    bool _plugged = false;
    QHash<QString, Context> _contexts;
    std::int64_t _seq = 0;
    SerialChains _enqueueChains;
    SerialChains _wireChains;
    QSet<QString> _cancelledDialogs;
    // Rate limit of the debug lines: the second they were counted in, and how many.
    std::int64_t _debugSecond = -1;
    int _debugLines = 0;
};

} // namespace tovik
