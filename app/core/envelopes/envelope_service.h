#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace tovik {

class AccountSession;

// The red envelopes of one account: creating them, drawing a share, fetching their state. The
// last known state of each envelope is kept in the account database and in one watched value
// per envelope, which the envelope bubble, the quoted-message row and the results screen follow.
// It also works off the queue of envelope messages that are to be read again.
//
// An envelope is addressed by the dialog id and message id of the message that carries it.
class EnvelopeService : public vexo::HasWeak {
public:
    // The envelope's record, or nothing while none is known. A new record always notifies, even
    // when its fields are the same.
    using LiveEnvelope = vexo::ValueEmitter<std::shared_ptr<const proto::Lottery>>;

    // What a new envelope holds.
    struct NewEnvelope {
        // In cents.
        std::int64_t amount = 0;
        QString dialogId;
        bool includeSender = false;
        bool random = false;
        QString title;
        // The number of shares.
        std::int32_t total = 0;
    };

    explicit EnvelopeService(AccountSession& account);
    ~EnvelopeService();
    EnvelopeService(const EnvelopeService&) = delete;
    EnvelopeService& operator=(const EnvelopeService&) = delete;

    // The watched value of an envelope; the first call seeds it from the database. It lives as
    // long as the account graph.
    LiveEnvelope& watch(const QString& dialogId, std::int64_t messageId);
    // Refreshes the envelope from the service unless a read of it is running already. Network
    // and service failures are printed and leave the value as it was.
    QCoro::Task<void> read(QString dialogId, std::int64_t messageId);
    // One request; the answer is kept. Failures propagate and keep nothing.
    QCoro::Task<proto::Lottery> fetch(QString dialogId, std::int64_t messageId);
    // Creates an envelope in a group dialog.
    QCoro::Task<proto::Lottery> create(NewEnvelope envelope);
    // Draws the signed-in user's share of `lottery`.
    QCoro::Task<proto::Lottery> draw(proto::Lottery lottery);
    // Reads again every message of the reread queue whose dialog is listed; a row goes once its
    // message was read or its dialog is no longer listed.
    QCoro::Task<void> reread();

    // Where the console lines go; empty for standard error.
    std::function<void(const QString& line)> console;

private:
    using Address = std::pair<QString, std::int64_t>;

    LiveEnvelope& of(const Address& address);
    void keep(const proto::Lottery& lottery);
    void print(const QString& line) const;
    // The graph was logged out meanwhile: its database is closed.

    AccountSession& _account;
    std::map<Address, std::unique_ptr<LiveEnvelope>> _live;
    std::set<Address> _readsInFlight;
};

// Creates the envelope service of a bound graph, gives it to it and plugs its reread into the
// catch-up. It reads the dialog list, so the dialog services are wired first.
EnvelopeService& wireEnvelopeService(AccountSession& graph);

} // namespace tovik
