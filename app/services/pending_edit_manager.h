#pragma once

#include "app/services/serial_chains.h"
#include "shared/proto/messages/message_content.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovik {

class AccountSession;

// What an own message shows while its edit is in flight.
struct PendingEdit {
    proto::Content content; // empty (no case) while the new content is still being made
};

// The last edit that failed, until the chat screen takes it.
class EditErrorPipe final : public vexo::Emitter {
public:
    using Failure = std::pair<std::exception_ptr, std::int64_t>; // error, message id

    // Replaces a failure nobody took yet.
    void add(std::exception_ptr error, std::int64_t messageId);
    std::optional<Failure> consume() { return std::exchange(_last, std::nullopt); }

private:
    std::optional<Failure> _last;
};

// Sends edits of messages the service already stored. Edits of one message go out strictly one
// after another; edits of different messages don't wait for each other. Nothing is kept on disk:
// an edit that has not gone out when the process ends is lost, and there is no automatic retry.
class PendingEditManager final : public vexo::Emitter, public vexo::HasWeak {
public:
    using Producer = std::function<QCoro::Task<proto::Content>()>;

    explicit PendingEditManager(AccountSession& account);
    ~PendingEditManager() override;

    // Replaces the whole content of the stored message. Completes when the service accepted the
    // edit; fails with the run's error (which also goes to `errors`).
    QCoro::Task<void> addCaption(QString dialogId, std::int64_t messageId, proto::Content content);
    // The edit in flight for that message, or none.
    std::optional<PendingEdit> stateFor(std::int64_t messageId) const;
    std::optional<EditErrorPipe::Failure> consumeError() { return _errors.consume(); }
    EditErrorPipe& errors() { return _errors; }

    void dispose() override;

private:
    QCoro::Task<void> enqueue(QString dialogId, std::int64_t messageId, Producer producer);
    QCoro::Task<void> runInner(QString dialogId, std::int64_t messageId, Producer producer);
    bool owns(std::int64_t messageId, const std::shared_ptr<int>& token) const;

    AccountSession& _account;
    QHash<std::int64_t, PendingEdit> _edits;
    QHash<std::int64_t, std::shared_ptr<int>> _tokens;
    SerialChains _chains;
    EditErrorPipe _errors;
};

} // namespace tovik
