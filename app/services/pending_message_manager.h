#pragma once

#include "app/core/dialogs/account_peers.h"
#include "app/core/dialogs/outgoing_queue.h"
#include "app/core/dialogs/outgoing_records.h"
#include "app/services/dialog_record_writes.h"
#include "app/services/serial_chains.h"
#include "app/services/throttled_debug_lines.h"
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
class FileService;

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

    // Queues a document (any file, a zipped folder): the stored message once it was sent, or none
    // (cleared dialog, unreadable file, failure, withdrawal, echo first). A temporary copy of the
    // program's own may be moved into the file cache.
    QCoro::Task<std::optional<proto::Message>> enqueueDocument(QString dialogId, QString file,
                                                               std::optional<QByteArray> bookmark,
                                                               bool isTemporaryCopy,
                                                               std::optional<QString> name);
    // Whether the message may take its dialog's single upload slot: uploads of a dialog start
    // strictly in enqueue order.
    bool canBeginUpload(const QString& clientMessageId) const;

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

    // ---- the queue's life, lookups and the states it keeps ----
    DialogServices& dialogServices() const;
    FileService& files() const;
    bool authenticated() const;
    bool isCancelled(const PendingMessageContext& context) const;
    bool live(const Context& context) const;
    // The state, written to the row when a restart would treat the message differently.
    void setState(PendingMessageContext& context, PendingSendState state);
    // The state of the live record only (a photo or video being prepared).
    void setLiveOnly(PendingMessageContext& context, PendingSendState state);
    // Every phase of a staged upload is stored as WaitingForNetwork, so a restart resumes it.
    void setUploadPhase(PendingMessageContext& context, PendingSendState state);

    // ---- registration and placeholders ----
    std::int64_t nextSeq() { return _seq++; }
    QString cidFor(const EnqueueMessage& request) const;
    QCoro::Task<void> registerAndDrive(QString dialogId, EnqueueMessage request,
                                       vexo::Promise<QString> done);
    Context makeContext(const QString& dialogId, const EnqueueMessage& request);
    // Text and forwards: the placeholder and the row at once.
    void registerNow(const Context& context);
    // Photos and videos: the placeholder and the row once the preview is known.
    QCoro::Task<void> registerMedia(Context context);
    // The record's poster follows the media's thumbnail source.
    void followThumbSource(const Context& context, std::shared_ptr<const OutgoingMedia> media);
    // Stores the row in the message's present state, then shows the placeholder.
    void storeAndShow(const Context& context, const proto::Message& placeholder,
                      PendingMessage row);
    proto::Message placeholderOf(const PendingMessageContext& context, std::int64_t createdAt,
                                 const QByteArray& content) const;
    void insertPlaceholder(const QString& dialogId, const proto::Message& placeholder);
    std::optional<proto::Message> placeholderFor(const PendingMessageContext& context) const;

    // ---- wire sends and their failures ----
    void drive(const Context& context);
    void wireSend(const Context& context, const char* origin);
    QCoro::Task<void> wireSendNow(Context context, const char* origin);
    // Sends a prepared message and files the service's answer; a failure is classified.
    QCoro::Task<void> sendToService(Context context, proto::Message message, QString origin);
    void finalize(const Context& context, const proto::Message& stored);
    // Whether messages of the dialog are still on their way (failed ones wait for the user).
    bool queuedIn(const QString& dialogId) const;
    void writeDialog(const QString& dialogId);
    void reportFailure(const Context& context, const QString& origin, std::exception_ptr failure);
    // A network failure parks the message for the next connection, up to
    // `kMaxAutomaticRedrives` times; any other failure is final.
    void classifyFailure(const Context& context, std::exception_ptr error);
    QCoro::Task<void> forceReconnect();
    void markFailed(const Context& context);
    void failOnThrow(const Context& context, const std::function<void()>& step);

    // ---- reconnects and retries ----
    void onSessionChanged();
    void flushWaitingForNetwork();
    void driveRetry(const Context& context, const Row& row);
    // A restored photo or video gets its media again from what its row kept; nothing changes when
    // the record holds its media or the row kept nothing.
    void remakeFromSource(const Context& context, const Row& row);

    // ---- a dialog's order: its single upload slot and its places in the wire chain ----
    bool acquireSlot(const Context& context);
    void kickWaiting(const QString& dialogId);
    // Frees the dialog's wire place and upload slot held by the message (media sends).
    void releaseSlotAndKick(const Context& context);
    // Reserves the message's place in the wire chain; `send` runs there once the place is handed
    // the uploaded file.
    void reserveWireSlot(const Context& context,
                         std::function<QCoro::Task<void>(Context, QByteArray, QString)> send);
    void reserveMediaWire(const Context& context);
    void handOff(const Context& context, const QByteArray& checksum, const QString& fileId);

    // ---- the media steps of photos, videos and documents ----
    void maybeBeginMedia(const Context& context);
    void maybeBeginUpload(const Context& context);
    QCoro::Task<void> runMediaUpload(Context context);
    // The staged file's upload up to the hand-off; a failure is reported under `origin`.
    QCoro::Task<void> runStagedUpload(Context context, QString origin);
    QCoro::Task<void> finishUpload(Context context);
    void startThumbUpload(const Context& context);
    QCoro::Task<void> uploadThumb(Context context,
                                  vexo::Promise<std::optional<proto::MediaFile>> done);
    QCoro::Task<void> wireSendMedia(Context context, QByteArray checksum, QString fileId);

    // ---- documents ----
    QCoro::Task<void> driveDocument(Context context, QString file,
                                    std::optional<QByteArray> bookmark, bool isTemporaryCopy,
                                    std::optional<QString> name);
    void releaseReservation(const Context& context);
    // A restored document whose upload was never registered registers it again from the file
    // its row kept, then uploads it.
    void restageDocument(const Context& context, const Row& row);
    QCoro::Task<void> registerDocumentUpload(Context context, Row row);

    // ---- forwards ----
    void driveForward(const Context& context);
    void resolveForwardThenSend(const Context& context);
    QCoro::Task<void> duplicateAndHandOff(Context context);
    QCoro::Task<std::optional<proto::Content>> forwardSource(Context context);
    void stampForwardFile(const Context& context, const QString& fileId,
                          const proto::Content& source);

    // ---- withdrawal and echoes ----
    void withdraw(const QString& dialogId, const QString& clientMessageId);
    Context take(const QString& clientMessageId);

    AccountSession& _account;
    bool _wasAuthenticated = false;
    bool _plugged = false;
    QHash<QString, Context> _contexts;
    std::int64_t _seq = 0;
    SerialChains _enqueueChains;
    SerialChains _wireChains;
    // Dialog id -> the client message id holding the dialog's single upload slot.
    QHash<QString, QString> _uploadSlots;
    QSet<QString> _cancelledDialogs;
    DialogRecordWrites _dialogWrites;
    ThrottledDebugLines _debug;
};

} // namespace tovik
