#include "vexo/src/core/clock.h"

namespace vexo {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

std::chrono::microseconds SystemClock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void Stopwatch::start() {
    if (!_startedAt) {
        _startedAt = _clock->monotonic();
    }
}

void Stopwatch::stop() {
    if (_startedAt) {
        _accumulated += _clock->monotonic() - *_startedAt;
        _startedAt.reset();
    }
}

void Stopwatch::reset() {
    _accumulated = std::chrono::microseconds{0};
    if (_startedAt) {
        _startedAt = _clock->monotonic();
    }
}

std::chrono::microseconds Stopwatch::elapsed() const {
    auto total = _accumulated;
    if (_startedAt) {
        total += _clock->monotonic() - *_startedAt;
    }
    return total;
}

} // namespace vexo
