#pragma once

#include "app/models/envelope.h"
#include "app/net/rpc_exceptions.h"
#include "app/pages/envelopes/envelope_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The envelope form's state: what is typed, the split, whether the sender may draw, the group's
// member count (the share limit), and the send. Send creates the envelope; once it exists the
// form waits (at most 3 s) for its bubble in the chat, then is done.
class EnvelopeFormViewModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr std::chrono::seconds kLandingWait{3};

    // The chat's answer to "where is the bubble of this message": completes with its key.
    using Land = std::function<QCoro::Task<QString>(std::int64_t messageId)>;

    EnvelopeFormViewModel(std::shared_ptr<EnvelopeSession> session, QString dialogId,
                          std::int64_t gid, Land land);
    ~EnvelopeFormViewModel() override;

    // Reads the cached member count and asks for the fresh one.
    void start();
    // The form went away: late answers change nothing.
    void close() { _closed = true; }

    const QString& title() const { return _title; }
    const QString& number() const { return _number; }
    const QString& total() const { return _total; }
    void setTitle(const QString& text);
    void setNumber(const QString& text);
    void setTotal(const QString& text);
    // The total field lost focus: a total that converts reads as "12.00".
    void totalLeft();
    bool lucky() const { return _lucky; }
    bool includeSender() const { return _includeSender; }
    void choose(std::optional<bool> includeSender, std::optional<bool> lucky);

    std::optional<int> memberCount() const { return _members; }
    std::optional<int> limit() const;
    std::optional<std::int64_t> cents() const;
    bool valid() const;
    bool sending() const { return _sending; }
    // The new envelope's bubble key once it is in the chat.
    const std::optional<QString>& landed() const { return _landed; }
    bool landingMissed() const { return _landingMissed; }
    // The new envelope once the service made it (the flying card shows its caption).
    const std::optional<proto::Lottery>& created() const { return _created; }
    // Sent and its bubble is known (or the wait for it ended): the form closes.
    bool done() const { return _done; }

    // Sends when valid and not sending already.
    void send();

    // A failed create (the form is usable again) or member list, by kind.
    std::function<void(RpcFailure failure)> failed;
    // The send is over: the form closes.
    std::function<void()> finished;

private:
    QCoro::Task<void> runSend();
    QCoro::Task<void> loadMembers();

    std::shared_ptr<EnvelopeSession> _session;
    QString _dialogId;
    std::int64_t _gid;
    Land _land;
    QString _title;
    QString _number;
    QString _total;
    bool _lucky = true;
    bool _includeSender = true;
    std::optional<int> _members;
    bool _sending = false;
    bool _closed = false;
    bool _landingMissed = false;
    bool _done = false;
    std::optional<QString> _landed;
    std::optional<proto::Lottery> _created;
};

} // namespace tovik
