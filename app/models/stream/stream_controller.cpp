#include "app/models/stream/stream_controller.h"

#include "app/core/design/design_motion.h"
#include "app/models/x_scroll.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {
constexpr double kStreamSettleEpsilon = 1e-10;
constexpr double kStreamLandedDistance = 0.5;
// How far the layout follows a run that reaches above the range, to find its oldest section.
constexpr int kStreamRunSearchLimit = 2000;

std::size_t streamHistoryIndex(StreamSlot slot) {
    return static_cast<std::size_t>(-1 - slot);
}
} // namespace

// The first pass's state while it walks from newer towards older sections.
struct StreamController::Walk {
    double cursor = 0.0;
    std::optional<std::int64_t> dayKey;
    double dayPresence = 0.0;
    StreamSlot last = 0;
    bool runOpen = false;
    StreamSection* runSection = nullptr;
    StreamSlot runSlot = 0;
    double runTop = 0.0;
    double runBottom = 0.0;
};

StreamController::StreamController() : _scrollEmitter(std::make_unique<vexo::PublicEmitter>()) {
    XScrollCallbacks callbacks;
    callbacks.emitter = _scrollEmitter.get();
    callbacks.onHold = [this] { held(); };
    callbacks.onRelease = [this] { return released(); };
    callbacks.onDragStart = [this] {
        if (_dragHooks.onDragStart) {
            _dragHooks.onDragStart();
        }
    };
    callbacks.onUserOffset = [this](double delta, XScrollPosition& position) {
        return _dragHooks.onUserOffset && _dragHooks.onUserOffset(delta, position);
    };
    callbacks.onDragEnd = [this](double velocity) {
        return _dragHooks.onDragEnd && _dragHooks.onDragEnd(velocity);
    };
    XScroll::Hooks hooks;
    hooks.onAttach = [this](vexo::ScrollPosition& position) {
        _scrollingSubscription =
            vexo::subscribe(position.isScrolling(), [this] { scrollingChanged(); });
    };
    hooks.onDetach = [this](vexo::ScrollPosition&) {
        if (auto unsubscribe = std::exchange(_scrollingSubscription, {})) {
            unsubscribe();
        }
        _flight = nullptr;
    };
    _scroll = std::make_unique<XScroll>(std::move(callbacks), std::move(hooks));
    addDispose(vexo::subscribe(*_scrollEmitter, [this] { handleScrolled(); }));
}

StreamController::~StreamController() {
    dropWeak();
    dispose();
}

void StreamController::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    if (XScrollPosition* pos = position(); pos && _flight) {
        pos->goIdle(); // ends the flight while this controller still hears of it
    }
    _fadeTimer.reset();
    _hideTimer.reset();
    if (auto unsubscribe = std::exchange(_scrollingSubscription, {})) {
        unsubscribe();
    }
    vexo::Emitter::dispose();
}

// ---- Lists ----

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

StreamSection& StreamController::sectionAt(StreamSlot slot) const {
    if (!hasSlot(slot)) {
        throw std::out_of_range("no section at this slot of the stream");
    }
    return slot < 0 ? *_history[streamHistoryIndex(slot)]
                    : *_present[static_cast<std::size_t>(slot)];
}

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

void StreamController::addToHistory(std::vector<SectionPtr> sections) {
    if (sections.empty()) {
        return;
    }
    ++_structureVersion;
    const bool wasEmpty = empty();
    const StreamSlot formerOldest = oldestSlot();
    for (auto& section : sections) {
        _history.push_back(std::move(section));
        _historySpace.push(0.0);
    }
    if (wasEmpty) {
        rebuildExtents();
    } else {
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
    next->measured = old.measured;
    if (*slot < 0) {
        _history[streamHistoryIndex(*slot)] = std::move(next);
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
    const StreamSlot removed = *slot;
    if (removed < 0) {
        _history.erase(_history.begin() + static_cast<std::ptrdiff_t>(streamHistoryIndex(removed)));
    } else {
        _present.erase(_present.begin() + static_cast<std::ptrdiff_t>(removed));
    }
    rebuildExtents();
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
    _removedFlag = true;
    markNeedsLayout();
}

vexo::Promise<void> StreamController::removeAnimated(const SectionPtr& section) {
    const StreamSection* key = section.get();
    if (const auto it = _removals.find(key); it != _removals.end()) {
        return it->second.done;
    }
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
        newSlots[all[i].get()] = static_cast<StreamSlot>(i) - historyLength;
    }
    std::vector<SectionPtr> history(all.rend() - historyLength, all.rend());
    std::vector<SectionPtr> present(all.begin() + historyLength, all.end());
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i] != _history[i]) {
            _dirty.insert(-1 - static_cast<StreamSlot>(i));
        }
    }
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i] != _present[i]) {
            _dirty.insert(static_cast<StreamSlot>(i));
        }
    }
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

void StreamController::setPadding(StreamPadding padding) {
    if (padding == _padding) {
        return;
    }
    _padding = padding;
    markNeedsLayout();
}

bool StreamController::runContinues(StreamSlot slot) const {
    return slot < newestSlot() && sectionAt(slot).sameRun(sectionAt(slot + 1));
}

bool StreamController::runStarts(StreamSlot slot) const {
    return !(slot > oldestSlot() && sectionAt(slot - 1).sameRun(sectionAt(slot)));
}

// ---- Space bookkeeping ----
//
// Each slot's extent is the space it adds above the one newer than it: its height and the gap
// above it, both times its presence, plus the day stamp with its gap when it is the oldest
// section of its day. Sums of extents give every position without walking the stream.

bool StreamController::isDayStart(StreamSlot slot) const {
    return slot == oldestSlot() || sectionAt(slot - 1).key() != sectionAt(slot).key();
}

StreamSlot StreamController::dayStartOf(StreamSlot slot) const {
    auto it = _dayStarts.upper_bound(slot);
    if (it == _dayStarts.begin()) {
        return oldestSlot();
    }
    return *std::prev(it);
}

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
        _historySpace.set(streamHistoryIndex(slot), extentOf(slot));
    } else {
        _presentSpace.set(static_cast<std::size_t>(slot), extentOf(slot));
    }
}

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

double StreamController::extentNewerThan(StreamSlot slot) const {
    if (slot >= 0) {
        return _presentSpace.total() - _presentSpace.prefix(static_cast<std::size_t>(slot) + 1);
    }
    return _presentSpace.total() + _historySpace.prefix(streamHistoryIndex(slot));
}

double StreamController::bottomOf(StreamSlot slot) const {
    return -_padding.bottom - extentNewerThan(slot);
}

double StreamController::topOf(StreamSlot slot) const {
    const StreamSection& section = sectionAt(slot);
    return bottomOf(slot) - section.height() * section.presence();
}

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

// ---- Layout ----

void StreamController::attachView(ViewLink link) {
    _view = std::move(link);
}

void StreamController::detachView() {
    _view = {};
    forgetBuilt();
}

void StreamController::forgetBuilt() {
    _built.clear();
    _laidOutWidth.reset();
    _host = nullptr;
}

void StreamController::markNeedsLayout() {
    if (_view.requestLayout) {
        _view.requestLayout();
    }
}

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

void StreamController::performLayout(StreamLayoutHost& host, QSizeF box) {
    _host = &host;
    _box = box;
    const double width = box.width();
    const double height = box.height();
    if (_preMeasure) {
        const auto slots = std::exchange(_preMeasure, std::nullopt);
        for (StreamSlot slot : *slots) {
            if (hasSlot(slot) && !sectionAt(slot).measured) {
                measure(slot);
            }
        }
    }
    const std::optional<Snapshot> previous = _snapshot;
    flushDirtySlots();
    if (_laidOutWidth && *_laidOutWidth != width) {
        for (StreamSlot slot : _built) {
            rebuild(slot);
        }
    }
    _laidOutWidth = width;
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
    firstPass(v - height - cache, v + cache, height - before);
    const double pixels = applyAnchoredScroll(settled, minScroll(height), before);
    pinGroups();
    recordSnapshot(pixels);
    if (_flight) {
        _flight->follow();
    }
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
    const StreamSlot start = found ? std::min(*found + 1, newestSlot()) : oldestSlot();
    Walk walk;
    walk.cursor = bottomOf(start);
    walk.dayKey = sectionAt(start).key();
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
        if (bottom - section.height() * p <= rangeBottom && bottom >= rangeTop) {
            measure(s);
            lowest = lowest ? std::min(*lowest, s) : s;
            highest = highest ? std::max(*highest, s) : s;
        } else if (_built.erase(s) > 0) {
            _host->dropSlot(s);
        }
        if (section.key() != *walk.dayKey) {
            placeHeader(*walk.dayKey, walk.dayPresence, walk.cursor, translation);
            walk.dayPresence = 0.0;
            walk.dayKey = section.key();
        }
        walk.dayPresence = std::max(walk.dayPresence, p);
        const double top = walk.cursor - section.height() * p;
        walk.cursor = top;
        section.offset = QPointF(0.0, top + translation);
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
        if (walk.cursor < rangeTop) {
            break;
        }
    }
    if (lowest) {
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
    double cursor = dayStart == walk.last
                        ? walk.cursor
                        : topOf(dayStart) - sectionAt(dayStart).presence() * kSectionGap;
    placeHeader(sectionAt(dayStart).key(), dayPresence(dayStart), cursor, translation);
    const int more = static_cast<int>(std::ceil((_padding.top + kDayStampHeight) /
                                                (kDayStampHeight + kPinnedStampGap))) +
                     1;
    for (int i = 0; i < more && dayStart > oldestSlot(); ++i) {
        dayStart = dayStartOf(dayStart - 1);
        cursor = topOf(dayStart) - sectionAt(dayStart).presence() * kSectionGap;
        placeHeader(sectionAt(dayStart).key(), dayPresence(dayStart), cursor, translation);
    }
}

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

std::optional<double> StreamController::settledPixels(const std::optional<Snapshot>& previous,
                                                      double cache) {
    const auto jump = std::exchange(_pendingJump, std::nullopt);
    const bool scrolling = userScrolls();
    const bool free = _flight || _flyInPending || _anchor == StreamAnchor::free;
    if (!free) {
        return scrolling ? std::nullopt : std::optional<double>(0.0);
    }
    if (jump && !scrolling) {
        if (jump->shows) {
            for (StreamSlot slot : jump->shows()) {
                if (hasSlot(slot)) {
                    measure(slot);
                }
            }
        }
        if (jump->to) {
            if (const auto to = jump->to()) {
                return to;
            }
        }
    }
    if (!previous) {
        return std::nullopt;
    }
    const auto topmost = topmostVisibleSlot(*previous);
    if (!topmost || !hasSlot(*topmost)) {
        return std::nullopt;
    }
    const StreamSlot v = *topmost;
    const double height = _box.height();
    const double a = previous->pixels;
    const XScrollPosition* pos = position();
    const double b = pos ? pos->pixels() : 0.0;
    const double y = previous->tops.at(v);
    const double t = y + a - b;
    const auto knownHeight = previous->heights.find(v);
    const double heightBefore = knownHeight == previous->heights.end() ? 0.0 : knownHeight->second;
    if (t >= height + cache || t + heightBefore <= -cache) {
        return std::nullopt;
    }
    layOutAround(v, -cache, height + cache, t);
    const double l = b + topOf(v) + height - (y + a);
    if (scrolling) {
        return l;
    }
    if (l >= 0.0) {
        return _flight ? l : 0.0;
    }
    const double minimum = minScroll(height);
    if (l >= minimum || _flight || _flyInPending) {
        return l;
    }
    layOutAround(v, -cache, height + cache + (minimum - l), t);
    return minScroll(height);
}

std::optional<StreamSlot> StreamController::topmostVisibleSlot(const Snapshot& snapshot) const {
    std::optional<StreamSlot> best;
    double bestTop = 0.0;
    for (const auto& [slot, top] : snapshot.tops) {
        const auto h = snapshot.heights.find(slot);
        const double bottom = top + (h == snapshot.heights.end() ? 0.0 : h->second);
        if (bottom > 0.0 && top < snapshot.size.height() && (!best || top < bestTop)) {
            best = slot;
            bestTop = top;
        }
    }
    return best;
}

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

double StreamController::applyAnchoredScroll(std::optional<double> settled, double minimum,
                                             double before) {
    XScrollPosition* pos = position();
    if (!pos) {
        return before;
    }
    pos->applyViewportDimension(_box.height());
    if (settled) {
        const double target =
            userScrolls() || _flight || _flyInPending ? *settled : std::max(*settled, minimum);
        if (std::abs(target - before) > kStreamSettleEpsilon) {
            pos->correctBy(target - pos->pixels());
        }
    }
    pos->applyContentDimensions(minimum, 0.0);
    const double moved = pos->pixels() - before;
    if (moved != 0.0) {
        for (StreamSlot slot : _built) {
            sectionAt(slot).offset.ry() -= moved;
        }
        for (StreamGroup& group : _groups) {
            group.offset.ry() -= moved;
        }
        for (StreamRun& run : _runs) {
            run.top -= moved;
            run.bottom -= moved;
        }
    }
    return pos->pixels();
}

void StreamController::pinGroups() {
    std::sort(_groups.begin(), _groups.end(),
              [](const StreamGroup& a, const StreamGroup& b) { return a.key > b.key; });
    double limit = _box.height();
    for (StreamGroup& group : _groups) {
        const double natural = group.offset.y();
        const double y =
            natural >= _padding.top ? natural : std::min(limit - kDayStampHeight, _padding.top);
        group.natural = y == natural;
        group.offset = QPointF(0.0, y);
        limit = y - kPinnedStampGap;
    }
}

void StreamController::recordSnapshot(double pixels) {
    Snapshot snapshot;
    for (StreamSlot slot : _built) {
        const StreamSection& section = sectionAt(slot);
        snapshot.tops[slot] = section.offset.y();
        snapshot.heights[slot] = section.height();
    }
    snapshot.size = _box;
    snapshot.pixels = pixels;
    _snapshot = std::move(snapshot);
}

void StreamController::renumberSnapshot(
    const std::function<std::optional<StreamSlot>(StreamSlot)>& map) {
    if (!_snapshot) {
        return;
    }
    Snapshot renumbered;
    renumbered.size = _snapshot->size;
    renumbered.pixels = _snapshot->pixels;
    for (const auto& [slot, top] : _snapshot->tops) {
        if (const auto to = map(slot)) {
            renumbered.tops[*to] = top;
            renumbered.heights[*to] = _snapshot->heights.at(slot);
        }
    }
    _snapshot = std::move(renumbered);
}

// ---- Scrolling ----

XScrollPosition* StreamController::position() const {
    return _scroll->positions().size() == 1 ? &_scroll->xPosition() : nullptr;
}

bool StreamController::atEnd() const {
    return isAtMax(*_scroll);
}

bool StreamController::userScrolls() const {
    const XScrollPosition* pos = position();
    return pos && pos->activity().isScrolling() && !_flight;
}

void StreamController::setAnchor(StreamAnchor anchor) {
    if (anchor == _anchor) {
        return;
    }
    _anchor = anchor;
    if (anchor == StreamAnchor::free) {
        _flyInPending = false;
    }
    markNeedsLayout();
    notifyListeners();
}

void StreamController::handleScrolled() {
    XScrollPosition* pos = position();
    const auto direction = pos ? pos->userScrollDirection().value() : vexo::ScrollDirection::idle;
    if (direction != vexo::ScrollDirection::idle) {
        if (direction == vexo::ScrollDirection::forward &&
            pos->pixels() - pos->minScrollExtent() < kLoadMoreDistance && _loadMore) {
            _loadMore();
        }
        _hideTimer = vexo::timers().oneShot(kStampHideDelay, [self = vexo::weak(this)] {
            if (self) {
                self->fadeGroups(0.0);
            }
        });
        if (_stampTarget != 1.0) {
            fadeGroups(1.0);
        }
        const bool end = atEnd();
        if (end && _anchor != StreamAnchor::bottom) {
            setAnchor(StreamAnchor::bottom);
        } else if (!end && _anchor == StreamAnchor::bottom) {
            setAnchor(StreamAnchor::free);
        }
    }
    markNeedsLayout();
}

void StreamController::fadeGroups(double target) {
    _stampTarget = target;
    _fadeTimer.reset();
    const auto duration =
        std::chrono::duration_cast<std::chrono::microseconds>(motion().state.duration());
    const double from = _groupOpacity.value();
    const auto startedAt = vexo::clock().monotonic();
    _fadeTimer =
        vexo::timers().periodic(kStampFadeFrame, [this, duration, from, startedAt, target] {
            const auto elapsed = vexo::clock().monotonic() - startedAt;
            if (elapsed < duration) {
                const double x = std::clamp(static_cast<double>(elapsed.count()) /
                                                static_cast<double>(duration.count()),
                                            0.0, 1.0);
                _groupOpacity.setValue(from + (target - from) * motion().state.curve(x));
                return;
            }
            _groupOpacity.setValue(target);
            _fadeTimer.reset();
        });
}

void StreamController::scrollingChanged() {
    if (_flyInPending) {
        vexo::frameTicker().afterNextFrame([self = vexo::weak(this)] {
            if (self) {
                self->setOut();
            }
        });
    }
}

void StreamController::setOut() {
    const XScrollPosition* pos = position();
    if (_flyInPending && !_disposed && pos && !userScrolls() && !pos->held()) {
        flyIn();
    }
}

void StreamController::flyIn() {
    _flyInPending = false;
    const XScrollPosition* pos = position();
    if (!pos) {
        return;
    }
    fly(
        StreamFlightTarget{},
        [self = vexo::weak(this)]() -> std::optional<double> {
            const XScrollPosition* p = self ? self->position() : nullptr;
            return p ? std::optional<double>(p->maxScrollExtent()) : std::nullopt;
        },
        motion().scroll, pos->maxScrollExtent());
    _flyInFlightSerial = _currentFlightSerial;
}

void StreamController::held() {
    if (!_flight) {
        return;
    }
    if (_anchor == StreamAnchor::bottom && _currentFlightSerial == _flyInFlightSerial) {
        _flyInPending = true;
    } else if (!atEnd()) {
        setAnchor(StreamAnchor::free);
    }
}

bool StreamController::released() {
    if (_flyInPending) {
        flyIn();
        return true;
    }
    return false;
}

void StreamController::scrollToMax() {
    setAnchor(StreamAnchor::bottom);
    const XScrollPosition* pos = position();
    if (pos && pos->pixels() < pos->maxScrollExtent()) {
        fly(
            StreamFlightTarget{},
            [self = vexo::weak(this)]() -> std::optional<double> {
                const XScrollPosition* p = self ? self->position() : nullptr;
                return p ? std::optional<double>(p->maxScrollExtent()) : std::nullopt;
            },
            motion().scroll, pos->maxScrollExtent());
    }
}

vexo::Promise<void> StreamController::fly(StreamFlightTarget target, StreamFlight::Landing to,
                                          const MotionToken& token, double pixels,
                                          std::function<std::vector<StreamSlot>()> shows) {
    if (_flight && _flight->target() == target) {
        return _flight->done();
    }
    XScrollPosition* pos = position();
    const auto duration = token.duration();
    if (pos && duration.count() > 0) {
        const std::uint64_t serial = ++_flightSerial;
        auto flight = std::make_unique<StreamFlight>(
            *pos, [token](double t) { return token.curve(t); }, duration, target, std::move(to),
            pixels, kFarScreens * _box.height(),
            [this](StreamFlight& ended) {
                if (_flight == &ended) {
                    _flight = nullptr;
                }
            });
        StreamFlight* raw = flight.get();
        _flight = raw;
        _currentFlightSerial = serial;
        const vexo::Promise<void> done = raw->done();
        pos->beginOwnActivity(std::move(flight));
        return done;
    }
    // Reduced motion: jump, and let the next layout show and settle at the target exactly.
    _pendingJump = PendingJump{std::move(shows), std::move(to)};
    if (pos) {
        pos->jumpTo(pixels);
    }
    markNeedsLayout();
    vexo::Promise<void> done;
    done.complete();
    return done;
}

StreamController::Strip StreamController::strip(double inset) const {
    return {_padding.top + inset, _box.height() - _padding.bottom - inset};
}

bool StreamController::isBelow(StreamSlot slot, double inset) const {
    const XScrollPosition* pos = position();
    const double pixels = pos ? pos->pixels() : 0.0;
    const double boxBottom = topOf(slot) + sectionAt(slot).height() + _box.height() - pixels;
    return boxBottom > strip(inset).bottom;
}

double StreamController::placedAt(StreamSlot slot, SectionPlacement placement, bool below,
                                  double inset) const {
    const Strip s = strip(inset);
    const double h = sectionAt(slot).height();
    if (h >= s.bottom - s.top) {
        return placement == SectionPlacement::nearestBottom ? s.bottom - h : s.top;
    }
    if (placement == SectionPlacement::center) {
        return s.top + (s.bottom - s.top - h) / 2.0;
    }
    return below ? s.bottom - h : s.top;
}

double StreamController::landingOf(StreamSlot slot, SectionPlacement placement, bool below,
                                   double inset) const {
    const double height = _box.height();
    return std::clamp(height + topOf(slot) - placedAt(slot, placement, below, inset),
                      minScroll(height), 0.0);
}

std::vector<StreamSlot> StreamController::landingSlots(StreamSlot slot, SectionPlacement placement,
                                                       bool below, double inset, double approach,
                                                       bool up) const {
    std::vector<StreamSlot> out{slot};
    const double height = _box.height();
    const double y = placedAt(slot, placement, below, inset);
    double rangeTop = -height / 2.0;
    double rangeBottom = 1.5 * height;
    if (up) {
        rangeBottom += approach;
    } else {
        rangeTop -= approach;
    }
    auto collect = [&out, slot](StreamSlot s) {
        if (s != slot) {
            out.push_back(s);
        }
    };
    around(slot, rangeTop, rangeBottom, y, collect);
    const double m = minScroll(height) - (height + topOf(slot) - y);
    if (m > 0.0) {
        around(slot, rangeTop, rangeBottom + m, y, collect);
    }
    return out;
}

std::vector<StreamSlot> StreamController::departureSlots(bool up, double approach) const {
    std::vector<StreamSlot> out;
    if (!_snapshot) {
        return out;
    }
    const auto v = topmostVisibleSlot(*_snapshot);
    if (!v || !hasSlot(*v)) {
        return out;
    }
    const double height = _box.height();
    double rangeTop = -height / 2.0;
    double rangeBottom = 1.5 * height;
    if (up) {
        rangeTop -= approach;
    } else {
        rangeBottom += approach;
    }
    const XScrollPosition* pos = position();
    const double top = _snapshot->tops.at(*v) + _snapshot->pixels - (pos ? pos->pixels() : 0.0);
    around(*v, rangeTop, rangeBottom, top, [&out](StreamSlot s) { out.push_back(s); });
    return out;
}

std::vector<StreamSlot> StreamController::scrollSlots(StreamSlot slot, SectionPlacement placement,
                                                      bool below, double inset,
                                                      const MotionToken& token) const {
    std::vector<StreamSlot> out{slot};
    if (token.duration().count() > 0) {
        const XScrollPosition* pos = position();
        const double d = landingOf(slot, placement, below, inset) - (pos ? pos->pixels() : 0.0);
        const double approach = std::min(std::abs(d), kFarScreens * _box.height());
        const bool up = d < 0.0;
        const auto landing = landingSlots(slot, placement, below, inset, approach, up);
        out.insert(out.end(), landing.begin() + 1, landing.end());
        const auto departure = departureSlots(up, approach);
        out.insert(out.end(), departure.begin(), departure.end());
    }
    return out;
}

std::variant<bool, vexo::Promise<void>> StreamController::beginScrollTo(const SectionPtr& section,
                                                                        SectionPlacement placement,
                                                                        double inset,
                                                                        const MotionToken& token) {
    const auto self = vexo::weak(this);
    const auto found = section ? slotOf(*section) : std::nullopt;
    if (!position() || !found) {
        return false;
    }
    StreamSlot slot = *found;
    const StreamFlightTarget target{section.get(), placement};
    if (_flight && _flight->target() == target) {
        return _flight->done();
    }
    bool below = isBelow(slot, inset);
    const auto slots = scrollSlots(slot, placement, below, inset, token);
    const bool unmeasured = std::any_of(slots.begin(), slots.end(), [this](StreamSlot s) {
        return hasSlot(s) && !sectionAt(s).measured;
    });
    if (unmeasured && _view.flushLayout) {
        _preMeasure = slots;
        _view.flushLayout();
        if (!self) {
            return false;
        }
        const auto again = slotOf(*section);
        if (!again || !position()) {
            return false;
        }
        slot = *again;
        below = isBelow(slot, inset);
    }
    const Strip s = strip(inset);
    const double h = sectionAt(slot).height();
    const double pixels = position()->pixels();
    const double boxTop = topOf(slot) + _box.height() - pixels;
    if (placement != SectionPlacement::center && h <= s.bottom - s.top && boxTop >= s.top &&
        !below) {
        return true;
    }
    const double landing = landingOf(slot, placement, below, inset);
    if (std::abs(landing - pixels) < kStreamLandedDistance) {
        return true;
    }
    setAnchor(StreamAnchor::free);
    const StreamSection* raw = section.get();
    auto to = [self, raw, placement, below, inset]() -> std::optional<double> {
        if (!self) {
            return std::nullopt;
        }
        const auto at = self->slotOf(*raw);
        return at ? std::optional<double>(self->landingOf(*at, placement, below, inset))
                  : std::nullopt;
    };
    auto shows = [self, raw, placement, below, inset]() -> std::vector<StreamSlot> {
        if (!self) {
            return {};
        }
        const auto at = self->slotOf(*raw);
        return at ? self->landingSlots(*at, placement, below, inset, 0.0, false)
                  : std::vector<StreamSlot>{};
    };
    return fly(target, std::move(to), token, landing, std::move(shows));
}

QCoro::Task<bool> StreamController::scrollToSection(SectionPtr section, SectionPlacement placement,
                                                    double inset, const MotionToken* token) {
    const auto self = vexo::weak(this);
    auto begun = beginScrollTo(section, placement, inset, token ? *token : motion().scroll);
    if (const bool* answer = std::get_if<bool>(&begun)) {
        co_return *answer;
    }
    const vexo::Promise<void> done = std::get<vexo::Promise<void>>(begun);
    const std::uint64_t generation = ++_scrollGeneration;
    co_await done.result();
    if (!self || _scrollGeneration != generation) {
        co_return false;
    }
    if (position() && atEnd() && _anchor != StreamAnchor::bottom) {
        setAnchor(StreamAnchor::bottom);
    }
    co_return true;
}

} // namespace tovik
