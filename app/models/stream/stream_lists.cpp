// The stream's two lists of sections and the operations that change them.

#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <stdexcept>

namespace tovik {

// Oldest to newest: `_history` is stored newest first and so is read backwards, `_present`
// forwards.
std::vector<StreamSection*> StreamController::sections() const {
    std::vector<StreamSection*> out;
    out.reserve(_history.size() + _present.size());
    for (auto it = _history.rbegin(); it != _history.rend(); ++it) {
        out.push_back(it->get());
    }
    for (const auto& section : _present) {
        out.push_back(section.get());
    }
    return out;
}

// Slots from 0 up index `_present`; negative ones index `_history`, where -1 is its newest
// section. A slot outside both lists throws, so callers holding an older slot number ask `hasSlot`
// first.
StreamSection& StreamController::sectionAt(StreamSlot slot) const {
    if (!hasSlot(slot)) {
        throw std::out_of_range("no section at this slot of the stream");
    }
    return slot < 0 ? *_history[historyIndex(slot)] : *_present[static_cast<std::size_t>(slot)];
}

// Compares addresses, not contents, in a linear search of both lists. History index i maps to slot
// -1 - i, so index 2 is slot -3.
std::optional<StreamSlot> StreamController::slotOf(const StreamSection& section) const {
    for (std::size_t i = 0; i < _history.size(); ++i) {
        if (_history[i].get() == &section) {
            return -1 - static_cast<StreamSlot>(i);
        }
    }
    for (std::size_t i = 0; i < _present.size(); ++i) {
        if (_present[i].get() == &section) {
            return static_cast<StreamSlot>(i);
        }
    }
    return std::nullopt;
}

bool StreamController::runContinues(StreamSlot slot) const {
    return slot < newestSlot() && sectionAt(slot).sameRun(sectionAt(slot + 1));
}

bool StreamController::runStarts(StreamSlot slot) const {
    return !(slot > oldestSlot() && sectionAt(slot - 1).sameRun(sectionAt(slot)));
}

// Appends one by one, since the day start and extent of a section depend on the slot it has just
// taken as the newest.
void StreamController::addToPresent(std::vector<SectionPtr> sections) {
    ++_structureVersion;
    for (auto& section : sections) {
        _present.push_back(std::move(section));
        const StreamSlot slot = newestSlot();
        if (isDayStart(slot)) {
            _dayStarts.insert(slot);
        }
        _presentSpace.push(extentOf(slot));
        if (slot > oldestSlot()) {
            // A new newest section may raise the presence of the day it joins.
            storeExtent(dayStartOf(slot - 1));
        }
    }
    const XScrollPosition* pos = position();
    // Checked before the new sections are laid out, so it tells whether the reader stood at the
    // end until now. The flight waits for the next frame, and the weak reference covers a
    // controller destroyed by then.
    if (_anchor == StreamAnchor::bottom && motion().scroll.duration().count() > 0 && pos &&
        atEnd()) {
        _flyInPending = true;
        vexo::frameTicker().afterNextFrame([self = vexo::weak(this)] {
            if (self) {
                self->setOut();
            }
        });
    }
    markNeedsLayout();
}

// Expects the sections newest first, since they are pushed on from the newer side: the first one
// becomes the neighbour of the former oldest.
void StreamController::addToHistory(std::vector<SectionPtr> sections) {
    if (sections.empty()) {
        return;
    }
    ++_structureVersion;
    const bool wasEmpty = empty();
    const StreamSlot formerOldest = oldestSlot();
    for (auto& section : sections) {
        _history.push_back(std::move(section));
        // A placeholder that keeps `_historySpace` as long as `_history`; the true extents are
        // stored below, once the day starts are right.
        _historySpace.push(0.0);
    }
    if (wasEmpty) {
        rebuildExtents();
    } else {
        // Includes the former oldest section, which stops being a day start if an older one of its
        // day arrives. If the oldest was -2 and three are added, this loop covers -2 to -5 and the
        // next one -3 to -5.
        for (StreamSlot slot = formerOldest; slot >= oldestSlot(); --slot) {
            if (isDayStart(slot)) {
                _dayStarts.insert(slot);
            } else {
                _dayStarts.erase(slot);
            }
        }
        for (StreamSlot slot = formerOldest - 1; slot >= oldestSlot(); --slot) {
            storeExtent(slot);
        }
        storeExtent(formerOldest);
        storeExtent(dayStartOf(formerOldest));
    }
    markNeedsLayout();
}

// Puts `next` into the slot of `old`, so slot numbers stay as they are. An `old` that is not in
// the stream is ignored and `next` dropped.
void StreamController::replace(const StreamSection& old, SectionPtr next) {
    std::optional<StreamSlot> slot;
    for (std::size_t i = 0; i < _present.size() && !slot; ++i) {
        if (_present[i].get() == &old) {
            slot = static_cast<StreamSlot>(i);
        }
    }
    for (std::size_t i = 0; i < _history.size() && !slot; ++i) {
        if (_history[i].get() == &old) {
            slot = -1 - static_cast<StreamSlot>(i);
        }
    }
    if (!slot) {
        return;
    }
    ++_structureVersion;
    // The old size stands in until `next` is measured, which keeps the sections around it in
    // place. It has to be read before the assignment below, which may release the last owner of
    // `old`.
    next->measured = old.measured;
    if (*slot < 0) {
        _history[historyIndex(*slot)] = std::move(next);
    } else {
        _present[static_cast<std::size_t>(*slot)] = std::move(next);
    }
    _dirty.insert(*slot);
    refreshAround(*slot);
    markNeedsLayout();
}

void StreamController::remove(const StreamSection& section) {
    const auto slot = slotOf(section);
    if (!slot) {
        return;
    }
    ++_structureVersion;
    // Kept as a number because the erase below may destroy `section`.
    const StreamSlot removed = *slot;
    if (removed < 0) {
        _history.erase(_history.begin() + static_cast<std::ptrdiff_t>(historyIndex(removed)));
    } else {
        _present.erase(_present.begin() + static_cast<std::ptrdiff_t>(removed));
    }
    rebuildExtents();
    // The gap closes towards slot 0. Removing 2 turns 3 into 2 and leaves 1 alone; removing -2
    // turns -3 into -2 and leaves -1 alone. The removed slot itself leaves the snapshot.
    renumberSnapshot([removed](StreamSlot key) -> std::optional<StreamSlot> {
        if (key == removed) {
            return std::nullopt;
        }
        if (removed >= 0 && key > removed) {
            return key - 1;
        }
        if (removed < 0 && key < removed) {
            return key + 1;
        }
        return key;
    });
    // Makes the next `flushDirtySlots` drop everything built, since built slots still carry the
    // old numbers.
    _removedFlag = true;
    markNeedsLayout();
}

// Collapses the section frame by frame, then calls `remove`. A second call for a section already
// collapsing gets the same promise. The callback holds the section, which keeps it and the address
// used as key alive until the end.
vexo::Promise<void> StreamController::removeAnimated(const SectionPtr& section) {
    const StreamSection* key = section.get();
    if (const auto it = _removals.find(key); it != _removals.end()) {
        return it->second.done;
    }
    // With a duration of 0 the test `elapsed < duration` fails on the first frame, so the section
    // goes without a collapse.
    const auto duration = motion().reducedMotion() ? std::chrono::microseconds{0}
                                                   : std::chrono::microseconds(kRemovalDuration);
    PendingRemoval& removal = _removals[key];
    const vexo::Promise<void> done = removal.done;
    removal.ticker = vexo::frameTicker().everyFrame(
        [this, key, section, duration](std::chrono::microseconds frameTime) {
            auto it = _removals.find(key);
            if (it == _removals.end()) {
                return;
            }
            // Time counts from the first frame the callback sees, not from the call, so a late
            // frame does not skip the beginning.
            if (!it->second.start) {
                it->second.start = frameTime;
            }
            const auto elapsed = frameTime - *it->second.start;
            if (!_disposed && elapsed < duration) {
                section->removalProgress.setValue(static_cast<double>(elapsed.count()) /
                                                  static_cast<double>(duration.count()));
                if (const auto slot = slotOf(*section)) {
                    refreshAround(*slot);
                }
                markNeedsLayout();
                return;
            }
            // Taken out of the map before the entry is erased, because the entry owns the ticker
            // whose callback is running now. After disposal the section is not removed, but the
            // promise still completes, so nobody waits forever.
            PendingRemoval finished = std::move(it->second);
            _removals.erase(it);
            if (!_disposed) {
                // The end of a collapse somebody asked for leaves the version as it is: whoever
                // asked knows the section goes.
                const std::uint64_t version = _structureVersion;
                remove(*section);
                _structureVersion = version;
            }
            finished.done.complete();
            // `finished.ticker` (this callback's own timer) goes with `finished`, after the
            // callback no longer touches anything captured.
        });
    return done;
}

// Sorts both lists as one and splits them again at the same place, so the number of history
// sections, and with it the range of slots, stays the same. Sections that compare equal keep their
// order.
void StreamController::reorder(const Compare& compare) {
    const std::vector<StreamSection*> order = sections();
    bool ordered = true;
    for (std::size_t i = 1; i < order.size() && ordered; ++i) {
        ordered = compare(*order[i - 1], *order[i]) <= 0;
    }
    if (ordered) {
        return;
    }
    ++_structureVersion;
    std::vector<SectionPtr> all;
    all.reserve(order.size());
    for (auto it = _history.rbegin(); it != _history.rend(); ++it) {
        all.push_back(*it);
    }
    all.insert(all.end(), _present.begin(), _present.end());
    std::stable_sort(all.begin(), all.end(), [&compare](const SectionPtr& a, const SectionPtr& b) {
        return compare(*a, *b) < 0;
    });
    const auto historyLength = static_cast<StreamSlot>(_history.size());
    std::unordered_map<const StreamSection*, StreamSlot> newSlots;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // With 3 history sections among 5, sorted index 0 becomes slot -3 and index 4 slot 1.
        newSlots[all[i].get()] = static_cast<StreamSlot>(i) - historyLength;
    }
    // Takes the oldest `historyLength` sections backwards, which restores the newest-first order
    // of `_history`.
    std::vector<SectionPtr> history(all.rend() - historyLength, all.rend());
    std::vector<SectionPtr> present(all.begin() + historyLength, all.end());
    for (std::size_t i = 0; i < history.size(); ++i) {
        // Slots that now hold another section are marked, so their built content is dropped;
        // unchanged slots keep theirs.
        if (history[i] != _history[i]) {
            _dirty.insert(-1 - static_cast<StreamSlot>(i));
        }
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i] != _present[i]) {
            _dirty.insert(static_cast<StreamSlot>(i));
        }
    }
    // Has to run before the lists are replaced: `sectionAt` must still find the section that stood
    // at the old slot.
    renumberSnapshot([this, &newSlots](StreamSlot key) -> std::optional<StreamSlot> {
        if (!hasSlot(key)) {
            return std::nullopt;
        }
        return newSlots.at(&sectionAt(key));
    });
    _history = std::move(history);
    _present = std::move(present);
    rebuildExtents();
    markNeedsLayout();
}
} // namespace tovik
