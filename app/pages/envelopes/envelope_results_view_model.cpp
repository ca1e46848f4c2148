/*
 * Supplies a dialog with the shares drawn from one envelope and exports them as CSV. start()
 * subscribes to the stored record, requests a fresh one and loads uncached names; both callbacks
 * end in notifyListeners(). envelope(), rows() and canExport() compute their answer anew on each
 * call, so a listener simply asks again. exportShares() builds its file before it first waits, so
 * a record that changes during the save does not alter it.
 */
#include "app/pages/envelopes/envelope_results_view_model.h"

#include "app/models/envelopes/envelope_export.h"

#include <QDebug>

#include <utility>

namespace tovik {

// The ids are read from _opened because the parameter is already moved from; _opened must stay
// declared before them.
EnvelopeResultsViewModel::EnvelopeResultsViewModel(std::shared_ptr<EnvelopeSession> session,
                                                   proto::Lottery lottery)
    : _session(std::move(session))
    , _opened(std::move(lottery))
    , _dialogId(_opened.hasDialogId() ? _opened.dialogId() : QString())
    , _messageId(_opened.hasMessageId() ? _opened.messageId() : 0) {}

// The watch callback holds a bare this, so following has to end before the members go.
EnvelopeResultsViewModel::~EnvelopeResultsViewModel() {
    stop();
}

void EnvelopeResultsViewModel::start() {
    // A second start() replaces the subscription instead of adding one.
    stop();
    _watching = _session->watch(_dialogId, _messageId, [this](EnvelopeSession::Lottery lottery) {
        _live = std::move(lottery);
        notifyListeners();
    });
    _session->read(_dialogId, _messageId);
    if (const auto* packet = std::get_if<proto::LotteryContentRedPacket>(&_opened.content())) {
        std::vector<std::int64_t> uids;
        for (const auto& share : packet->redPacket.results()) {
            uids.push_back(share.uid());
        }
        // Unlike the watch, this request cannot be withdrawn by stop(), so its callback checks
        // that the model still exists.
        const auto self = vexo::weak(this);
        _session->hydrate(std::move(uids), [self] {
            if (self) {
                self->notifyListeners();
            }
        });
    }
}

void EnvelopeResultsViewModel::stop() {
    if (_watching) {
        // The handle is emptied before it is called, so a repeated stop() does nothing.
        std::exchange(_watching, nullptr)();
    }
}

std::optional<Envelope> EnvelopeResultsViewModel::envelope() const {
    if (!_session->current()) {
        return std::nullopt;
    }
    // The record the dialog was opened with stands in until the watch delivers one, and again if
    // it delivers null.
    const proto::Lottery& lottery = _live ? *_live : _opened;
    return Envelope::of(lottery, _session->now(), _session->myUid());
}

std::vector<EnvelopeResultRow> EnvelopeResultsViewModel::rows(const AppLocalizations& texts) const {
    std::vector<EnvelopeResultRow> rows;
    const auto shown = envelope();
    if (!shown) {
        return rows;
    }
    const std::int64_t me = _session->myUid();
    for (const auto& share : shown->redPacket().results()) {
        rows.push_back({share.uid(),
                        share.uid() == me ? texts.you() : _session->nickname(share.uid()),
                        share.amount(), _session->avatar(share.uid())});
    }
    return rows;
}

bool EnvelopeResultsViewModel::canExport() const {
    const auto shown = envelope();
    return shown && shown->lottery().ownerUid() == _session->myUid();
}

QCoro::Task<void> EnvelopeResultsViewModel::exportShares(const AppLocalizations& texts) {
    // The model can be destroyed while the save dialog is open; after the wait, members are
    // touched only if self still holds.
    const auto self = vexo::weak(this);
    const auto shown = envelope();
    if (!shown) {
        co_return;
    }
    const QString csv =
        envelopeCsv(*shown, [this](std::int64_t uid) { return _session->nickname(uid); });
    QString path;
    try {
        path = _session->writeTemporary(envelopeCsvName(shown->title(), texts), csv.toUtf8());
    } catch (const std::exception& error) {
        // Said as a failed save: the user asked for a file and gets none.
        qDebug().noquote() << "[envelope] export failed:" << error.what();
        if (exported) {
            exported(EnvelopeSaveOutcome::failed);
        }
        co_return;
    }
    // Called in a statement of its own: g++ 12 destroys the temporaries of an awaiting full
    // expression twice.
    auto saving = _session->saveCopy(path, QStringLiteral("text/csv"));
    const EnvelopeSaveOutcome outcome = co_await std::move(saving);
    if (self && exported) {
        exported(outcome);
    }
}

} // namespace tovik
