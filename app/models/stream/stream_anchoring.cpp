// Keeping what the user looks at in place while sections come, go and change height.

#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"

#include <cmath>

namespace tovik {

namespace {
constexpr double kStreamSettleEpsilon = 1e-10;
} // namespace

// Returns the scroll position that keeps the view steady after a change, or nothing to leave the
// position alone. Positions run from a minimum up to 0.
std::optional<double> StreamController::settledPixels(const std::optional<Snapshot>& previous,
                                                      double cache) {
    // Taken before any early return, so a jump is tried in one pass at most, even if that pass
    // ignores it.
    const auto jump = std::exchange(_pendingJump, std::nullopt);
    const bool scrolling = userScrolls();
    const bool free = _flight || _flyInPending || _anchor == StreamAnchor::free;
    if (!free) {
        return scrolling ? std::nullopt : std::optional<double>(0.0);
    }
    if (jump && !scrolling) {
        if (jump->shows) {
            // These slots are measured before `to` is asked, so its answer can rest on their
            // heights.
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
    // Where the slot's top would stand at the current scroll position. With y = 120, a = -300 and
    // b = -340 it is 160.
    const double t = y + a - b;
    const auto knownHeight = previous->heights.find(v);
    const double heightBefore = knownHeight == previous->heights.end() ? 0.0 : knownHeight->second;
    // A slot that would fall outside the viewport and its cache margin no longer serves as an
    // anchor.
    if (t >= height + cache || t + heightBefore <= -cache) {
        return std::nullopt;
    }
    layOutAround(v, -cache, height + cache, t);
    const double l = b + topOf(v) + height - (y + a);
    if (scrolling) {
        return l;
    }
    // Past the upper limit the position is held at 0, except in a flight, which may overshoot.
    if (l >= 0.0) {
        return _flight ? l : 0.0;
    }
    const double minimum = minScroll(height);
    if (l >= minimum || _flight || _flyInPending) {
        return l;
    }
    // The window is widened by the shortfall: l = -520 against a minimum of -500 adds 20. The
    // minimum is then read again, because this layout may have changed it.
    layOutAround(v, -cache, height + cache + (minimum - l), t);
    return minScroll(height);
}

// Compares tops, so the order of the map does not matter. A slot that merely touches an edge of
// the viewport is not visible, and one without a recorded height counts as having none.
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
    // Read after the content limits are applied, since they can move the position too. Everything
    // already placed is then shifted the opposite way: going from -100 to -80 lowers each offset
    // by 20, which saves another layout.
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

// Replaces the previous snapshot as a whole. Each built slot gets both a top and a height, and
// `renumberSnapshot` relies on that pairing.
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
        // A slot that maps to nothing is left out, so it can no longer be chosen as the anchor.
        if (const auto to = map(slot)) {
            renumbered.tops[*to] = top;
            renumbered.heights[*to] = _snapshot->heights.at(slot);
        }
    }
    _snapshot = std::move(renumbered);
}
} // namespace tovik
