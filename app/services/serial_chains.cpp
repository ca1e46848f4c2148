#include "app/services/serial_chains.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"

namespace tovik {

void SerialChains::append(const QString& key, Step step) {
    auto& lane = _lanes[key];
    if (!lane) {
        lane = std::make_shared<Lane>();
    }
    lane->steps.push_back(std::move(step));
    if (!lane->running) {
        lane->running = true;
        vexo::detach(run(lane));
    }
}

bool SerialChains::busy(const QString& key) const {
    const auto lane = _lanes.value(key);
    return lane && lane->running;
}

QCoro::Task<void> SerialChains::run(std::shared_ptr<Lane> lane) {
    // The lane, not the chains, is what this loop touches: a dropped lane runs out on its own.
    while (!lane->steps.empty()) {
        Step step = std::move(lane->steps.front());
        lane->steps.pop_front();
        try {
            co_await step();
        } catch (...) {
            vexo::reportAsyncError(std::current_exception());
        }
    }
    lane->running = false;
}

} // namespace tovik
