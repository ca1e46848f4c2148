#pragma once

#include "app/l10n/app_localizations.h"
#include "app/models/envelope.h"
#include "app/pages/envelopes/envelope_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// One drawn share as the results list shows it.
struct EnvelopeResultRow {
    std::int64_t uid = 0;
    // "You" for the signed-in user, else the cached name ("User " and the uid when unknown).
    QString label;
    std::int64_t amount = 0;
    // The member's picture and bot flag as cached.
    EnvelopeAvatar avatar;
};

// The results of one envelope: it follows the stored record (and asks for a fresh one when
// started), loads the names of the members who drew, and lets the owner export the shares.
class EnvelopeResultsViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    EnvelopeResultsViewModel(std::shared_ptr<EnvelopeSession> session, proto::Lottery lottery);
    ~EnvelopeResultsViewModel() override;

    // Follows the record, refreshes it from the service and loads the drawers' names.
    void start();
    void stop();

    const QString& dialogId() const { return _dialogId; }
    std::int64_t messageId() const { return _messageId; }
    // None while nothing is known, the record is no red packet, or the account changed.
    std::optional<Envelope> envelope() const;
    std::vector<EnvelopeResultRow> rows(const AppLocalizations& texts) const;
    // Only the envelope's owner exports.
    bool canExport() const;

    // Writes the CSV in the private temporary folder and hands it to the save dialog; the
    // outcome goes to `exported` (a file that cannot be written counts as failed).
    QCoro::Task<void> exportShares(const AppLocalizations& texts);
    std::function<void(EnvelopeSaveOutcome outcome)> exported;

private:
    std::shared_ptr<EnvelopeSession> _session;
    proto::Lottery _opened;
    QString _dialogId;
    std::int64_t _messageId;
    EnvelopeSession::Lottery _live;
    vexo::Unsubscribe _watching;
};

} // namespace tovik
