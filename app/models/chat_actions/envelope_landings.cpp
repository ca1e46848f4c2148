/*
 * Lets a caller wait until the bubble of a given envelope message is on screen. `land` returns at
 * once if the bubble is already shown, otherwise it waits on a promise kept by message id.
 * `arrived` completes that promise, and `failAll`, also run by the destructor, fails the ones
 * still waiting.
 */
#include "app/models/chat_actions/envelope_landings.h"

#include <stdexcept>

namespace tovik {

EnvelopeLandings::~EnvelopeLandings() {
    failAll();
}

QCoro::Task<EnvelopeBubbleSlot> EnvelopeLandings::land(std::int64_t messageId,
                                                       std::optional<EnvelopeBubbleSlot> shown) {
    if (shown) {
        co_return *shown;
    }
    // A later landing for the same message waits for the same bubble as the earlier one.
    const vexo::Promise<EnvelopeBubbleSlot> landing = _waiting[messageId];
    co_return co_await landing.result();
}

void EnvelopeLandings::arrived(std::int64_t messageId, const EnvelopeBubbleSlot& slot) {
    // Arrivals nobody waits for are ignored and not remembered.
    const auto found = _waiting.find(messageId);
    if (found == _waiting.end()) {
        return;
    }
    vexo::Promise<EnvelopeBubbleSlot> landing = found->second;
    // Removed before completing, so code resumed by the completion finds no old entry and can
    // start a new landing.
    _waiting.erase(found);
    landing.complete(slot);
}

void EnvelopeLandings::failAll() {
    std::map<std::int64_t, vexo::Promise<EnvelopeBubbleSlot>> waiting;
    // Swapped into a local map first, so resumed waiters can't disturb the loop by changing
    // `_waiting`.
    waiting.swap(_waiting);
    for (auto& [id, landing] : waiting) {
        landing.fail(std::make_exception_ptr(
            std::runtime_error("the chat screen closed before the envelope showed")));
    }
}

EnvelopeOpening envelopeOpeningFor(const Envelope& envelope) {
    return std::holds_alternative<EnvelopeUnclaimed>(envelope.state()) ? EnvelopeOpening::drawSheet
                                                                       : EnvelopeOpening::results;
}

} // namespace tovik
