#pragma once

#include "vexo/src/core/timers.h"

#include <chrono>

namespace vexo {

// The moment `wait` after `now` on a monotonic clock. A wait that would pass the last moment the
// clock can count ends there, and so never falls due, rather than wrapping into the past and
// falling due at once; a wait of zero or less ends at `now`.
std::chrono::microseconds deadlineAfter(std::chrono::microseconds now, Duration wait);
std::chrono::microseconds deadlineAfter(std::chrono::microseconds now,
                                        std::chrono::microseconds wait);

} // namespace vexo
