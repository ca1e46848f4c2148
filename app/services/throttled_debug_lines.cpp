/*
 * Counts lines in fixed seconds of the monotonic clock: microsecond 2'999'999 belongs to second 2,
 * while 3'000'000 opens second 3 with a fresh count.
 */
#include "app/services/throttled_debug_lines.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <cstdio>

namespace tovik {

void ThrottledDebugLines::print(const QString& line) {
    const std::int64_t second = vexo::clock().monotonic().count() / 1'000'000;
    if (second != _second) {
        _second = second;
        _lines = 0;
    }
    if (++_lines > _perSecond) {
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", qPrintable(_tag), qPrintable(line));
}

} // namespace tovik
