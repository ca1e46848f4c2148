/*
 * Holds the faults armed by tests until take hands them out, one request at a time. One mutex
 * guards all the state, since arming and taking happen on different threads.
 */
#include "tools/gateway-sim/src/faults.h"

namespace gwsim {

namespace {
constexpr std::uint16_t kHeartbeatCommand = 12;
}

void Faults::script(std::uint16_t command, FaultScript script) {
    std::lock_guard lock(_mutex);
    const int times = script.times;
    // insert replaces an earlier script for the same command and starts its count afresh.
    _scripts.insert(command, Armed{std::move(script), times});
}

void Faults::clear() {
    std::lock_guard lock(_mutex);
    _scripts.clear();
    _answerHeartbeats = true;
    _refuseNext.reset();
}

void Faults::setAnswerHeartbeats(bool answer) {
    std::lock_guard lock(_mutex);
    _answerHeartbeats = answer;
}

bool Faults::answersHeartbeats() const {
    std::lock_guard lock(_mutex);
    return _answerHeartbeats;
}

void Faults::refuseNextRequest(std::uint16_t status) {
    std::lock_guard lock(_mutex);
    _refuseNext = status;
}

std::optional<FaultScript> Faults::take(std::uint16_t command) {
    std::lock_guard lock(_mutex);
    // A pending refusal goes first and leaves the command's own script uncounted.
    if (_refuseNext && command != kHeartbeatCommand) {
        FaultScript refusal;
        refusal.status = *_refuseNext;
        _refuseNext.reset();
        return refusal;
    }
    auto it = _scripts.find(command);
    if (it == _scripts.end()) {
        return std::nullopt;
    }
    FaultScript script = it->script;
    // With times = 2 the count goes 2, 1, 0 and the second take erases the entry; a count of 0
    // from the start skips the decrement and stays.
    if (it->remaining > 0 && --it->remaining == 0) {
        _scripts.erase(it);
    }
    return script;
}

} // namespace gwsim
