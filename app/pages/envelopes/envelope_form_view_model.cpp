/*
 * Holds the form's input and the progress of its send, and notifies listeners as they change. The
 * member count, first cached and then loaded, feeds limit() and through it valid(), which send()
 * requires. runSend() creates the envelope, publishes it, then lets the land call race a timer for
 * the bubble's key. Both coroutines run detached, so after a wait they check that the object still
 * exists before touching a member.
 */
#include "app/pages/envelopes/envelope_form_view_model.h"

#include "app/models/envelopes/envelope_form_rules.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QDebug>

#include <utility>

namespace tovik {

EnvelopeFormViewModel::EnvelopeFormViewModel(std::shared_ptr<EnvelopeSession> session,
                                             QString dialogId, std::int64_t gid, Land land)
    : _session(std::move(session))
    , _dialogId(std::move(dialogId))
    , _gid(gid)
    , _land(std::move(land)) {}

EnvelopeFormViewModel::~EnvelopeFormViewModel() = default;

void EnvelopeFormViewModel::start() {
    // Set without a notification; listeners hear of the count once loadMembers() succeeds.
    _members = _session->cachedMembers(_gid);
    vexo::detach(loadMembers());
}

QCoro::Task<void> EnvelopeFormViewModel::loadMembers() {
    // Taken before the wait, because the object can be destroyed while the coroutine is suspended.
    const auto self = vexo::weak(this);
    std::optional<int> count;
    std::exception_ptr error;
    try {
        count = co_await _session->members(_gid);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (error) {
        qDebug().noquote() << QStringLiteral("[envelope] roster(%1) failed: %2")
                                  .arg(_gid)
                                  .arg(vexo::errorText(error));
        // Without any count Send stays off; say why.
        if (!_members && !_closed && failed) {
            failed(rpcFailureOf(error));
        }
        // A cached count, if there was one, stays in force.
        co_return;
    }
    _members = count;
    notifyListeners();
}

void EnvelopeFormViewModel::setTitle(const QString& text) {
    if (text != _title) {
        _title = text;
        notifyListeners();
    }
}

void EnvelopeFormViewModel::setNumber(const QString& text) {
    // Text that the rule refuses leaves the old number in place and notifies nobody.
    if (text != _number && envelopeNumberAccepts(text)) {
        _number = text;
        notifyListeners();
    }
}

void EnvelopeFormViewModel::setTotal(const QString& text) {
    if (text != _total && envelopeTotalAccepts(text)) {
        _total = text;
        notifyListeners();
    }
}

void EnvelopeFormViewModel::totalLeft() {
    // Going through setTotal() means that the rewritten text must pass the same rule, and that
    // unchanged text causes no notification.
    setTotal(envelopeTotalOnBlur(_total));
}

void EnvelopeFormViewModel::choose(std::optional<bool> includeSender, std::optional<bool> lucky) {
    // An empty argument keeps the present choice: choose(false, std::nullopt) changes the sender's
    // part and leaves the split alone.
    _includeSender = includeSender.value_or(_includeSender);
    _lucky = lucky.value_or(_lucky);
    notifyListeners();
}

std::optional<int> EnvelopeFormViewModel::limit() const {
    return envelopeShareLimit(_members, _includeSender);
}

std::optional<std::int64_t> EnvelopeFormViewModel::cents() const {
    return envelopeCents(_total);
}

bool EnvelopeFormViewModel::valid() const {
    return envelopeFormValid(_title, _number, limit(), _total);
}

void EnvelopeFormViewModel::send() {
    // Only a failed create clears _sending, so after a success further calls end here too and no
    // second envelope is made.
    if (_sending || !valid()) {
        return;
    }
    _sending = true;
    _landingMissed = false;
    notifyListeners();
    vexo::detach(runSend());
}

QCoro::Task<void> EnvelopeFormViewModel::runSend() {
    const auto self = vexo::weak(this);
    // The draft is filled before the first wait, so typing during the send does not change it.
    EnvelopeDraft draft;
    // Relies on valid() having just passed in send(): a form rule that let through a total without
    // a cents value would break this dereference.
    draft.amount = *cents();
    draft.dialogId = _dialogId;
    draft.includeSender = _includeSender;
    draft.lucky = _lucky;
    draft.title = _title.trimmed();
    draft.shares = _number.toInt();
    std::optional<proto::Lottery> created;
    std::exception_ptr error;
    // Called in a statement of its own: g++ 12 destroys the temporaries of an awaiting full
    // expression twice.
    auto creating = _session->create(draft);
    try {
        created = co_await std::move(creating);
    } catch (...) {
        // Any failure, a server's or not, gives the form back as typed.
        error = std::current_exception();
    }
    // After close() the outcome is dropped, whether it is an envelope or an error.
    if (!self || _closed) {
        co_return;
    }
    if (error) {
        // Cleared before failed() runs, so the handler already finds the form ready for another
        // send.
        _sending = false;
        notifyListeners();
        if (failed) {
            failed(rpcFailureOf(error));
        }
        co_return;
    }
    _created = created;
    notifyListeners();
    // Wait for the bubble, but never longer than the landing wait.
    auto landed = std::make_shared<vexo::Promise<std::optional<QString>>>();
    // Without an id from the service the land call is still made, with 0.
    const std::int64_t messageId = created->hasMessageId() ? created->messageId() : 0;
    // The timer and the land call share one promise and the first to complete it decides. An
    // answer after the timeout completes it again, which the promise has to tolerate.
    vexo::TimerPtr timeout = vexo::timers().oneShot(
        kLandingWait, [landed] { landed->complete(std::optional<QString>()); });
    if (_land) {
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine's frame, while captures would vanish with the temporary lambda at its
        // first suspension.
        vexo::detach(
            [](Land land, std::int64_t id,
               std::shared_ptr<vexo::Promise<std::optional<QString>>> out) -> QCoro::Task<void> {
                try {
                    const QString key = co_await land(id);
                    out->complete(std::optional<QString>(key));
                } catch (...) {
                    // A failed lookup counts like a timeout, as no key.
                    out->complete(std::optional<QString>());
                }
            }(_land, messageId, landed));
    } else {
        landed->complete(std::optional<QString>());
    }
    const std::optional<QString> key = co_await landed->result();
    if (!self || _closed) {
        co_return;
    }
    timeout.reset();
    _landed = key;
    // A missing key is not a failed send: the envelope exists, so _done is set either way.
    _landingMissed = !key;
    _done = true;
    notifyListeners();
    if (finished) {
        finished();
    }
}

} // namespace tovik
