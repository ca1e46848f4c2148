// Scrolling to a section: where it lands and which sections the flight shows on its way.

#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {
// A target closer than this many pixels counts as reached and starts no flight.
constexpr double kStreamLandedDistance = 0.5;
} // namespace

// The part of the box left free by the padding and the inset. With a box 800 high, padding of 50
// and 100 and an inset of 10, it runs from 60 to 690.
StreamController::Strip StreamController::strip(double inset) const {
    return {_padding.top + inset, _box.height() - _padding.bottom - inset};
}

bool StreamController::isBelow(StreamSlot slot, double inset) const {
    const XScrollPosition* pos = position();
    const double pixels = pos ? pos->pixels() : 0.0;
    const double boxBottom = topOf(slot) + sectionAt(slot).height() + _box.height() - pixels;
    return boxBottom > strip(inset).bottom;
}

// The box y for the section's top. In a strip from 60 to 690, a section 100 high goes to 325 when
// centred, to 590 when it comes from below and to 60 otherwise. One that fills the strip or more
// shows its top, or its bottom with `nearestBottom`.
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

// Solves box y = height + topOf - pixels for the pixels. With a height of 800, a top of -1000 and
// a place at 60 this gives -260. The clamp keeps the result between the oldest end and 0, the
// newest, so a section near an end may land away from its chosen place.
double StreamController::landingOf(StreamSlot slot, SectionPlacement placement, bool below,
                                   double inset) const {
    const double height = _box.height();
    return std::clamp(height + topOf(slot) - placedAt(slot, placement, below, inset),
                      minScroll(height), 0.0);
}

std::vector<StreamSlot> StreamController::landingSlots(StreamSlot slot, SectionPlacement placement,
                                                       bool below, double inset, double approach,
                                                       bool up) const {
    // The target stays first; `scrollSlots` relies on this when it skips the first entry.
    std::vector<StreamSlot> out{slot};
    const double height = _box.height();
    const double y = placedAt(slot, placement, below, inset);
    double rangeTop = -height / 2.0;
    double rangeBottom = 1.5 * height;
    // Flying towards older sections, the view arrives from newer ones, which lie below the target,
    // so the range grows downwards; in the other direction it grows upwards.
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
    // How far the clamp at the oldest end lifts the target above its wanted place. The box then
    // shows as much more below it, so the range is widened by that amount. The second walk may
    // repeat slots, which the pre-measuring tolerates.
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
    // Starts from a section whose place was seen in the last layout, so the walk does not hang on
    // estimated extents far away.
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
    // Moves the recorded top by the scrolling since the snapshot: a top of 100 taken at pixels
    // -200 is at 150 once pixels are -250.
    const double top = _snapshot->tops.at(*v) + _snapshot->pixels - (pos ? pos->pixels() : 0.0);
    around(*v, rangeTop, rangeBottom, top, [&out](StreamSlot s) { out.push_back(s); });
    return out;
}

std::vector<StreamSlot> StreamController::scrollSlots(StreamSlot slot, SectionPlacement placement,
                                                      bool below, double inset,
                                                      const MotionToken& token) const {
    std::vector<StreamSlot> out{slot};
    // Without a flight there is nothing to show on the way, so the target alone is returned.
    if (token.duration().count() > 0) {
        const XScrollPosition* pos = position();
        const double d = landingOf(slot, placement, below, inset) - (pos ? pos->pixels() : 0.0);
        // Caps the stretch to prepare, so a jump across a long stream does not measure everything
        // in between.
        const double approach = std::min(std::abs(d), kFarScreens * _box.height());
        const bool up = d < 0.0;
        const auto landing = landingSlots(slot, placement, below, inset, approach, up);
        out.insert(out.end(), landing.begin() + 1, landing.end());
        const auto departure = departureSlots(up, approach);
        out.insert(out.end(), departure.begin(), departure.end());
    }
    return out;
}

// Answers with a bool when no flight is needed or possible (true if the section is in place, false
// if it or the position is missing), otherwise with the flight's promise. A call for the target
// already being flown to joins that flight.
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
        // Set before the flush, because `performLayout` takes the list from here. Landing on
        // measured heights avoids a correction at the end.
        _preMeasure = slots;
        _view.flushLayout();
        // The flush may run code that destroys the controller, removes the section or shifts its
        // slot, so everything is looked up again.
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
    // A section that fits and already stands wholly inside the strip stays where it is, except for
    // `center`, which asks for an exact place.
    if (placement != SectionPlacement::center && h <= s.bottom - s.top && boxTop >= s.top &&
        !below) {
        return true;
    }
    const double landing = landingOf(slot, placement, below, inset);
    if (std::abs(landing - pixels) < kStreamLandedDistance) {
        return true;
    }
    // Also cancels a waiting fly-in, which would otherwise pull the view back to the newest end.
    setAnchor(StreamAnchor::free);
    const StreamSection* raw = section.get();
    // Finds the slot anew at each call, so the landing moves along when sections are added or
    // measured. An empty answer means the controller or the section is gone.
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

// Takes the section by value, so it lives as long as the coroutine waits.
QCoro::Task<bool> StreamController::scrollToSection(SectionPtr section, SectionPlacement placement,
                                                    double inset, const MotionToken* token) {
    const auto self = vexo::weak(this);
    auto begun = beginScrollTo(section, placement, inset, token ? *token : motion().scroll);
    if (const bool* answer = std::get_if<bool>(&begun)) {
        co_return *answer;
    }
    const vexo::Promise<void> done = std::get<vexo::Promise<void>>(begun);
    // A later scroll raises the number, and the earlier waiter then answers false even if its
    // flight ran to the end.
    const std::uint64_t generation = ++_scrollGeneration;
    co_await done.result();
    if (!self || _scrollGeneration != generation) {
        co_return false;
    }
    // Landing at the newest end anchors there again, undoing the release made when the flight
    // began.
    if (position() && atEnd() && _anchor != StreamAnchor::bottom) {
        setAnchor(StreamAnchor::bottom);
    }
    co_return true;
}
} // namespace tovik
