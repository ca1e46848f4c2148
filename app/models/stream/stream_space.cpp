// The space each section takes, and the positions that follow from it.
//
// Each slot's extent is the space it adds above the one newer than it: its height and the gap
// above it, both times its presence, plus the day stamp with its gap when it is the oldest
// section of its day. Sums of extents give every position without walking the stream.

#include "app/models/stream/stream_controller.h"

#include <algorithm>

namespace tovik {

// The oldest slot is tested first because it has no slot - 1 whose key could be read.
bool StreamController::isDayStart(StreamSlot slot) const {
    return slot == oldestSlot() || sectionAt(slot - 1).key() != sectionAt(slot).key();
}

// `upper_bound` finds the first day start newer than the slot, so the entry before it is the start
// of the slot's own day. With starts -5, -2 and 1, slot 0 finds 1 and steps back to -2.
StreamSlot StreamController::dayStartOf(StreamSlot slot) const {
    auto it = _dayStarts.upper_bound(slot);
    if (it == _dayStarts.begin()) {
        return oldestSlot();
    }
    return *std::prev(it);
}

// Takes the largest presence among the day's sections, so the stamp shrinks only as far as the
// most present one: 0.3 and 0.6 give 0.6. The walk ends early at a full 1.
double StreamController::dayPresence(StreamSlot dayStart) const {
    const std::int64_t key = sectionAt(dayStart).key();
    double presence = 0.0;
    for (StreamSlot slot = dayStart; slot <= newestSlot() && presence < 1.0; ++slot) {
        const StreamSection& section = sectionAt(slot);
        if (section.key() != key) {
            break;
        }
        presence = std::max(presence, section.presence());
    }
    return presence;
}

double StreamController::extentOf(StreamSlot slot) const {
    const StreamSection& section = sectionAt(slot);
    const double p = section.presence();
    double extent = p * (section.height() + kSectionGap);
    // Membership is read from `_dayStarts`, not worked out here, so the set must be up to date
    // before an extent is computed.
    if (_dayStarts.contains(slot)) {
        extent += dayPresence(slot) * (kDayStampHeight + kSectionGap);
    }
    return extent;
}

void StreamController::storeExtent(StreamSlot slot) {
    if (!hasSlot(slot)) {
        return;
    }
    if (slot < 0) {
        _historySpace.set(historyIndex(slot), extentOf(slot));
    } else {
        _presentSpace.set(static_cast<std::size_t>(slot), extentOf(slot));
    }
}

// Slot + 1 is handled too, because whether it starts a day depends on this slot's key. Both
// memberships are settled before the second loop, which reads them.
void StreamController::refreshAround(StreamSlot slot) {
    for (StreamSlot s : {slot, slot + 1}) {
        if (!hasSlot(s)) {
            continue;
        }
        if (isDayStart(s)) {
            _dayStarts.insert(s);
        } else {
            _dayStarts.erase(s);
        }
    }
    for (StreamSlot s : {slot, slot + 1}) {
        if (hasSlot(s)) {
            storeExtent(s);
            // The day's oldest section carries the stamp, whose space can change with the presence
            // of another section of that day.
            storeExtent(dayStartOf(s));
        }
    }
}

void StreamController::rebuildExtents() {
    _dayStarts.clear();
    for (StreamSlot slot = oldestSlot(); slot <= newestSlot(); ++slot) {
        if (isDayStart(slot)) {
            _dayStarts.insert(slot);
        }
    }
    std::vector<double> history(_history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        history[i] = extentOf(-1 - static_cast<StreamSlot>(i));
    }
    std::vector<double> present(_present.size());
    for (std::size_t i = 0; i < present.size(); ++i) {
        present[i] = extentOf(static_cast<StreamSlot>(i));
    }
    _historySpace.assign(std::move(history));
    _presentSpace.assign(std::move(present));
}

// Present slots subtract everything up to and including themselves: with extents 10, 20 and 30,
// slot 0 gives 60 - 10 = 50. A history slot adds the whole present list to the history newer than
// it.
double StreamController::extentNewerThan(StreamSlot slot) const {
    if (slot >= 0) {
        return _presentSpace.total() - _presentSpace.prefix(static_cast<std::size_t>(slot) + 1);
    }
    return _presentSpace.total() + _historySpace.prefix(historyIndex(slot));
}

double StreamController::bottomOf(StreamSlot slot) const {
    return -_padding.bottom - extentNewerThan(slot);
}

double StreamController::topOf(StreamSlot slot) const {
    const StreamSection& section = sectionAt(slot);
    return bottomOf(slot) - section.height() * section.presence();
}

// The result is at most -1, even when everything fits. With 20 of padding and a box of 500, 900 of
// content gives -420, while 300 would give 180 and becomes -1.
double StreamController::minScroll(double boxHeight) const {
    const double value =
        -_padding.bottom - _presentSpace.total() - _historySpace.total() + boxHeight - _padding.top;
    return value >= -1.0 ? -1.0 : value;
}

double StreamController::spaceAbove(StreamSlot slot) const {
    const StreamSection& section = sectionAt(slot);
    return extentOf(slot) - section.height() * section.presence();
}

std::optional<StreamSlot> StreamController::newestSlotWithTopAtOrAbove(double y) const {
    if (empty() || topOf(oldestSlot()) > y) {
        return std::nullopt;
    }
    StreamSlot lo = oldestSlot(); // top at or above y
    StreamSlot hi = newestSlot();
    if (topOf(hi) <= y) {
        return hi;
    }
    // Here the top of `lo` is at or above y and the top of `hi` is below it. Halving works because
    // tops do not move up toward newer slots.
    while (hi - lo > 1) {
        const StreamSlot mid = lo + (hi - lo) / 2;
        if (topOf(mid) <= y) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}
} // namespace tovik
