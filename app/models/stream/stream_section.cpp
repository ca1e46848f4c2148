/*
 * Converts times to local-day keys and back, and derives how present a section still is from the
 * removal progress that the stream writes.
 */
#include "app/models/stream/stream_section.h"

#include "app/core/design/curves.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace tovik {

std::int64_t streamDayKey(std::int64_t msSinceEpoch) {
    const QDate date = QDateTime::fromMSecsSinceEpoch(msSinceEpoch).date();
    return date.startOfDay().toMSecsSinceEpoch();
}

QDate streamDayDate(std::int64_t dayKey) {
    return QDateTime::fromMSecsSinceEpoch(dayKey).date();
}

StreamSection::StreamSection(std::int64_t timeMs, double minHeight)
    : _key(streamDayKey(timeMs)), _minHeight(minHeight) {}

StreamSection::~StreamSection() = default;

bool StreamSection::sameRun(const StreamSection&) const {
    return false;
}

double StreamSection::presence() const {
    // Clamping comes before the easing, so a value outside 0 to 1 cannot carry the presence beyond
    // that range's ends.
    const double progress = std::clamp(removalProgress.value(), 0.0, 1.0);
    return progress <= 0.0 ? 1.0 : 1.0 - curves::standardEase(progress);
}

} // namespace tovik
