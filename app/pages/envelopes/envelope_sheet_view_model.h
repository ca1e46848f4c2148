#pragma once

#include "app/models/envelope.h"
#include "app/net/rpc_exceptions.h"
#include "app/pages/envelopes/envelope_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The draw sheet's state: the envelope as tapped, the draw under way, and its outcome. A draw
// is sent once however often the seal is tapped; a failure clears the drawing flag so that the
// seal can be tapped again, and is reported through `failed`.
class EnvelopeSheetViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    EnvelopeSheetViewModel(std::shared_ptr<EnvelopeSession> session, Envelope envelope,
                           QString senderName, std::int64_t senderUid);
    ~EnvelopeSheetViewModel() override;

    const Envelope& envelope() const { return _envelope; }
    const QString& senderName() const { return _senderName; }
    std::int64_t senderUid() const { return _senderUid; }
    // The sender's picture and bot flag as cached.
    EnvelopeAvatar senderAvatar() const { return _session->avatar(_senderUid); }
    bool drawing() const { return _drawing; }
    // A finished draw: claimed, missed or expired.
    const std::optional<Envelope>& result() const { return _result; }
    bool current() const { return _session->current(); }

    // Sends the draw unless one is under way or there is a result.
    void draw();
    // The sheet went away: late answers change nothing that shows.
    void close() { _closed = true; }

    // A failed draw, by kind ("Something went wrong." for anything that is not a server's).
    std::function<void(RpcFailure failure)> failed;

private:
    QCoro::Task<void> runDraw();

    std::shared_ptr<EnvelopeSession> _session;
    Envelope _envelope;
    QString _senderName;
    std::int64_t _senderUid;
    bool _drawing = false;
    bool _closed = false;
    std::optional<Envelope> _result;
};

} // namespace tovik
