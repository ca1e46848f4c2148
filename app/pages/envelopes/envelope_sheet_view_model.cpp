#include "app/pages/envelopes/envelope_sheet_view_model.h"

#include "vexo/src/core/detach.h"

#include <utility>

namespace tovik {

EnvelopeSheetViewModel::EnvelopeSheetViewModel(std::shared_ptr<EnvelopeSession> session,
                                               Envelope envelope, QString senderName,
                                               std::int64_t senderUid)
    : _session(std::move(session))
    , _envelope(std::move(envelope))
    , _senderName(std::move(senderName))
    , _senderUid(senderUid) {}

EnvelopeSheetViewModel::~EnvelopeSheetViewModel() = default;

void EnvelopeSheetViewModel::draw() {
    if (_drawing || _result) {
        return;
    }
    _drawing = true;
    notifyListeners();
    vexo::detach(runDraw());
}

QCoro::Task<void> EnvelopeSheetViewModel::runDraw() {
    const auto self = vexo::weak(this);
    std::optional<proto::Lottery> answer;
    std::optional<RpcFailure> failure;
    // The call is made before the await, in a statement of its own: g++ 12 destroys the
    // temporaries of a full expression that awaits twice, and a second destruction of the
    // record's strings takes a reference that the chat's own copy still counts on.
    auto drawing = _session->draw(_envelope.lottery());
    try {
        answer = co_await std::move(drawing);
    } catch (...) {
        // Anything that is not a server's refusal reads as "something went wrong", and the seal
        // reacts again all the same.
        failure = rpcFailureOf(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    _drawing = false;
    if (failure) {
        if (!_closed) {
            notifyListeners();
            if (failed) {
                failed(*failure);
            }
        }
        co_return;
    }
    std::optional<Envelope> drawn = Envelope::of(*answer, _session->now(), _session->myUid());
    if (drawn && (std::holds_alternative<EnvelopeClaimed>(drawn->state()) ||
                  std::holds_alternative<EnvelopeMissed>(drawn->state()) ||
                  std::holds_alternative<EnvelopeExpired>(drawn->state()))) {
        _result = std::move(drawn);
    }
    if (!_closed) {
        notifyListeners();
    }
}

} // namespace tovik
