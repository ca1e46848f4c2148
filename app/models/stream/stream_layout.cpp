// The layout pass: which sections are built and measured, and where they, their runs and the
// day stamps stand.

#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovik {

namespace {
// How far the layout follows a run that reaches above the range, to find its oldest section.
constexpr int kStreamRunSearchLimit = 2000;
} // namespace

// The first pass's state while it walks from newer towards older sections.
struct StreamController::Walk {
    // Content y of the bottom edge of the next section to place; it shrinks as the walk climbs.
    // Adding `translation` turns it into a y in the box.
    double cursor = 0.0;
    std::optional<std::int64_t> dayKey;
    // The greatest presence among the day's sections, so a stamp shrinks no faster than the day's
    // most present section does.
    double dayPresence = 0.0;
    StreamSlot last = 0;
    bool runOpen = false;
    // The oldest section met so far of the open run; `runTop` follows it up while `runBottom`
    // stays at the run's newest section.
    StreamSection* runSection = nullptr;
    StreamSlot runSlot = 0;
    double runTop = 0.0;
    double runBottom = 0.0;
};

// Runs one layout in a fixed order: pre-measure what a scroll asked for, drop stale slots, rebuild
// those whose width or run state changed, place sections, runs and stamps, then settle the scroll
// position and pin the stamps. The flight follows last, when the new geometry is known.
void StreamController::performLayout(StreamLayoutHost& host, QSizeF box) {
    _host = &host;
    _box = box;
    const double width = box.width();
    const double height = box.height();
    if (_preMeasure) {
        // Taken out before use, so a request serves one layout. Its slots were picked earlier,
        // hence the check that they still exist.
        const auto slots = std::exchange(_preMeasure, std::nullopt);
        for (StreamSlot slot : *slots) {
            if (hasSlot(slot) && !sectionAt(slot).measured) {
                measure(slot);
            }
        }
    }
    const std::optional<Snapshot> previous = _snapshot;
    // Goes before the rebuild loops: it takes dropped slots out of `_built`, so nothing is rebuilt
    // under an outdated slot number.
    flushDirtySlots();
    if ((_laidOutWidth && *_laidOutWidth != width) || std::exchange(_rebuildBuilt, false)) {
        for (StreamSlot slot : _built) {
            rebuild(slot);
        }
    }
    _laidOutWidth = width;
    // A neighbour can change a section's run state without touching the section: when a section of
    // the same run arrives below the newest one, that one now continues and has to be rebuilt.
    for (StreamSlot slot : _built) {
        const StreamRunState now{runContinues(slot), runStarts(slot)};
        if (sectionAt(slot).runState != now) {
            rebuild(slot);
        }
    }
    _groups.clear();
    _runs.clear();
    XScrollPosition* pos = position();
    const double before = pos ? pos->pixels() : 0.0;
    const double cache = height / 2.0;
    const std::optional<double> settled = settledPixels(previous, cache);
    const double v = settled.value_or(before);
    // Content y becomes box y by adding height - pixels. With a height of 800 and pixels at 0, the
    // range is -1200 to 400 and the translation 800, so content y 0 falls on the box's bottom
    // edge. The range centres on the settled position if there is one, while the translation uses
    // the current one.
    firstPass(v - height - cache, v + cache, height - before);
    const double pixels = applyAnchoredScroll(settled, minScroll(height), before);
    pinGroups();
    recordSnapshot(pixels);
    if (_flight) {
        _flight->follow();
    }
}

// Has the host lay out the slot and stores its extent when the size differs from the last one. A
// slot entering `_built` gets its run state before the host sees it, so the comparison in
// `performLayout` starts from a true value.
double StreamController::measure(StreamSlot slot) {
    StreamSection& section = sectionAt(slot);
    if (!_built.contains(slot)) {
        section.runState = StreamRunState{runContinues(slot), runStarts(slot)};
        _built.insert(slot);
    }
    const double width = _box.width();
    const double height = _host->layOutSlot(slot, width);
    if (!section.measured || section.measured->height() != height ||
        section.measured->width() != width) {
        section.measured = QSizeF(width, height);
        storeExtent(slot);
    }
    return height;
}

void StreamController::rebuild(StreamSlot slot) {
    sectionAt(slot).runState = StreamRunState{runContinues(slot), runStarts(slot)};
    _host->rebuildSlot(slot);
}

void StreamController::flushDirtySlots() {
    // A removal shifts slot numbers, so built slots may now name other sections. Everything built
    // is dropped, which covers the dirty slots too.
    if (_removedFlag) {
        for (StreamSlot slot : _built) {
            _host->dropSlot(slot);
        }
        _built.clear();
        _removedFlag = false;
        _dirty.clear();
        return;
    }
    for (StreamSlot slot : _dirty) {
        if (_built.erase(slot) > 0) {
            _host->dropSlot(slot);
        }
    }
    _dirty.clear();
}

void StreamController::firstPass(double rangeTop, double rangeBottom, double translation) {
    if (empty()) {
        for (StreamSlot slot : _built) {
            _host->dropSlot(slot);
        }
        _built.clear();
        return;
    }
    const auto found = newestSlotWithTopAtOrAbove(rangeBottom);
    // Starts one section newer than the one found, but not past the newest: found 5 of newest 9
    // starts at 6, found 9 starts at 9. If nothing is found, the walk starts at the oldest.
    const StreamSlot start = found ? std::min(*found + 1, newestSlot()) : oldestSlot();
    Walk walk;
    walk.cursor = bottomOf(start);
    walk.dayKey = sectionAt(start).key();
    // Newer sections of the starting day lie outside the walk but still count for its stamp. The
    // search ends at a presence of 1, or where the day changes.
    for (StreamSlot s = start + 1; s <= newestSlot() && walk.dayPresence < 1.0; ++s) {
        if (sectionAt(s).key() != *walk.dayKey) {
            break;
        }
        walk.dayPresence = std::max(walk.dayPresence, sectionAt(s).presence());
    }
    std::optional<StreamSlot> lowest;
    std::optional<StreamSlot> highest;
    for (StreamSlot s = start; s >= oldestSlot(); --s) {
        StreamSection& section = sectionAt(s);
        const double p = section.presence();
        const double bottom = walk.cursor;
        // Collapsing sections count with their shrunken height: 60 high at presence 0.5 takes up
        // 30. Measuring comes first, so the height read below is the fresh one.
        if (bottom - section.height() * p <= rangeBottom && bottom >= rangeTop) {
            measure(s);
            lowest = lowest ? std::min(*lowest, s) : s;
            highest = highest ? std::max(*highest, s) : s;
        } else if (_built.erase(s) > 0) {
            _host->dropSlot(s);
        }
        // The walk has crossed into an older day, so the newer day's stamp goes above its oldest
        // section. `placeHeader` moves the cursor up, and this section then stands above the
        // stamp.
        if (section.key() != *walk.dayKey) {
            placeHeader(*walk.dayKey, walk.dayPresence, walk.cursor, translation);
            walk.dayPresence = 0.0;
            walk.dayKey = section.key();
        }
        walk.dayPresence = std::max(walk.dayPresence, p);
        const double top = walk.cursor - section.height() * p;
        walk.cursor = top;
        section.offset = QPointF(0.0, top + translation);
        // Extends the open run upwards and leaves its bottom alone. In the other branch the
        // previous run is closed, and recorded if it overlaps the range, before this section may
        // open its own.
        if (runContinues(s) && walk.runOpen) {
            walk.runSection = &section;
            walk.runSlot = s;
            walk.runTop = top;
        } else {
            if (walk.runOpen && walk.runTop <= rangeBottom && walk.runBottom >= rangeTop) {
                _runs.push_back(
                    {walk.runSection, walk.runTop + translation, walk.runBottom + translation});
            }
            walk.runOpen = section.run().has_value();
            walk.runSection = &section;
            walk.runSlot = s;
            walk.runTop = top;
            walk.runBottom = bottom;
        }
        walk.cursor -= p * kSectionGap;
        walk.last = s;
        // The section still open here has its day stamp and perhaps its run unfinished; both are
        // completed after the loop.
        if (walk.cursor < rangeTop) {
            break;
        }
    }
    if (lowest) {
        // Catches built slots the walk did not reach, such as those left behind by a long jump.
        // `erase` returns the next iterator, which keeps the loop valid.
        for (auto it = _built.begin(); it != _built.end();) {
            if (*it < *lowest || *it > *highest) {
                _host->dropSlot(*it);
                it = _built.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        for (StreamSlot slot : _built) {
            _host->dropSlot(slot);
        }
        _built.clear();
    }
    placeOlderGroups(walk, translation);
    if (walk.runOpen) {
        // The run may reach further up: its oldest section gives the avatar its ride.
        StreamSlot oldest = walk.runSlot;
        // Sections above the range were not walked, so the run is followed by slot and its top
        // taken from the stored extents. The limit bounds the cost for a very long run.
        for (int i = 0;
             i < kStreamRunSearchLimit && oldest > oldestSlot() && runContinues(oldest - 1); ++i) {
            --oldest;
        }
        const double top = topOf(oldest);
        if (top <= rangeBottom && walk.runBottom >= rangeTop) {
            _runs.push_back({&sectionAt(oldest), top + translation, walk.runBottom + translation});
        }
    }
}

// The stamp of the day the first pass ended in, and those of enough older days that any of them
// pinned under the top padding is placed.
void StreamController::placeOlderGroups(Walk& walk, double translation) {
    StreamSlot dayStart = dayStartOf(walk.last);
    // If the walk stopped exactly at the day's start, its cursor already stands one gap above it;
    // otherwise the same point is computed from the stored extents.
    double cursor = dayStart == walk.last
                        ? walk.cursor
                        : topOf(dayStart) - sectionAt(dayStart).presence() * kSectionGap;
    placeHeader(sectionAt(dayStart).key(), dayPresence(dayStart), cursor, translation);
    // If padding plus one stamp were 60 and a stamp with its gap 30, this would give 2 + 1 = 3
    // older days.
    const int more = static_cast<int>(std::ceil((_padding.top + kDayStampHeight) /
                                                (kDayStampHeight + kPinnedStampGap))) +
                     1;
    for (int i = 0; i < more && dayStart > oldestSlot(); ++i) {
        dayStart = dayStartOf(dayStart - 1);
        cursor = topOf(dayStart) - sectionAt(dayStart).presence() * kSectionGap;
        placeHeader(sectionAt(dayStart).key(), dayPresence(dayStart), cursor, translation);
    }
}

// Moves the caller's cursor up by the stamp and a gap, both scaled by presence. A key placed
// before has its group updated, so a day has one stamp, at the place given last.
void StreamController::placeHeader(std::int64_t key, double presence, double& cursor,
                                   double translation) {
    cursor -= kDayStampHeight * presence;
    auto it = std::find_if(_groups.begin(), _groups.end(),
                           [key](const StreamGroup& group) { return group.key == key; });
    if (it == _groups.end()) {
        _groups.push_back(StreamGroup{key, {}, false, 1.0});
        it = std::prev(_groups.end());
    }
    it->offset = QPointF(0.0, cursor + translation);
    it->presence = presence;
    cursor -= kSectionGap * presence;
}

void StreamController::pinGroups() {
    std::sort(_groups.begin(), _groups.end(),
              [](const StreamGroup& a, const StreamGroup& b) { return a.key > b.key; });
    // The highest y the next older stamp's bottom may reach; it starts at the box's bottom edge.
    double limit = _box.height();
    for (StreamGroup& group : _groups) {
        const double natural = group.offset.y();
        // A stamp above the padding sticks to it unless the newer one pushes it up. If stamps were
        // 24 high with a gap of 4 and the padding 10, a newer stamp at 20 would put the limit at
        // 16 and the older stamp at min(-8, 10) = -8.
        const double y =
            natural >= _padding.top ? natural : std::min(limit - kDayStampHeight, _padding.top);
        group.natural = y == natural;
        group.offset = QPointF(0.0, y);
        limit = y - kPinnedStampGap;
    }
}

// Visits `slot` first, then newer sections downwards, then older ones upwards, with `slot` fixed
// at `top`. Heights are read after the visit, so a visitor that measures, as in `layOutAround`,
// shifts the sections after it to their true places.
void StreamController::around(StreamSlot slot, double rangeTop, double rangeBottom, double top,
                              const std::function<void(StreamSlot)>& visit) const {
    visit(slot);
    const StreamSection& origin = sectionAt(slot);
    double previousBottom = top + origin.height() * origin.presence();
    for (StreamSlot j = slot + 1; j <= newestSlot(); ++j) {
        const double jTop = previousBottom + spaceAbove(j);
        if (jTop > rangeBottom) {
            break;
        }
        const StreamSection& section = sectionAt(j);
        const bool inside = jTop >= rangeTop;
        if (inside || jTop + section.height() * section.presence() >= rangeTop) {
            visit(j);
        }
        previousBottom = jTop + section.height() * section.presence();
    }
    double nextTop = top;
    for (StreamSlot i = slot - 1; i >= oldestSlot(); --i) {
        const double iBottom = nextTop - spaceAbove(i + 1);
        if (iBottom < rangeTop) {
            break;
        }
        visit(i);
        const StreamSection& section = sectionAt(i);
        nextTop = iBottom - section.height() * section.presence();
    }
}

void StreamController::layOutAround(StreamSlot slot, double rangeTop, double rangeBottom,
                                    double top) {
    around(slot, rangeTop, rangeBottom, top, [this](StreamSlot s) { measure(s); });
}
} // namespace tovik
