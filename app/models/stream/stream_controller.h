#pragma once

#include "app/models/stream/stream_flight.h"
#include "app/models/stream/stream_section.h"
#include "app/models/stream/stream_stamp_fade.h"
#include "app/models/stream/stream_sums.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QPointF>
#include <QSizeF>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tovik {

class MotionToken;
class XScroll;
class XScrollPosition;

// Whether the stream holds its newest end at the bottom edge or keeps what the user looks at
// in place.
enum class StreamAnchor { bottom, free };

struct StreamPadding {
    double top = 0.0;
    double bottom = 0.0;
    bool operator==(const StreamPadding&) const = default;
};

// One day of the last layout: where its day stamp is drawn (box coordinates), whether it stands
// where the day begins (natural) or is pinned under the top padding, and how present the day is.
struct StreamGroup {
    std::int64_t key = 0;
    QPointF offset;
    bool natural = false;
    double presence = 1.0;
};

// One run of consecutive sections of one sender within one day that meets the layout range:
// its oldest section and its extent in box coordinates.
struct StreamRun {
    StreamSection* section = nullptr;
    double top = 0.0;
    double bottom = 0.0;
};

// What the stream asks of the widget that shows it, from inside its layout pass.
class StreamLayoutHost {
public:
    virtual ~StreamLayoutHost() = default;
    // The slot's child, built from its section when it has none, laid out at `width`: its
    // height. A child that is already laid out at this width answers without measuring again.
    virtual double layOutSlot(StreamSlot slot, double width) = 0;
    // The slot's child goes (the host may keep it for reuse).
    virtual void dropSlot(StreamSlot slot) = 0;
    // The slot's child is built again from its section and measured at the next `layOutSlot`.
    virtual void rebuildSlot(StreamSlot slot) = 0;
};

// The chat's message stream: sections laid out from the bottom (the newest at the bottom edge),
// addressed by slots, with a two-pass layout that builds only the sections near the visible
// area, keeps what the user looks at in place while sections come, go and change height, pins
// day stamps, and flies the scroll position to sections and to the newest end. Widget-free: a
// `StreamLayoutHost` builds and measures the children, and the stream's `XScroll` is the scroll
// controller of the view that shows it.
//
// Content coordinates grow downwards and are 0 at the bottom edge of the box at scroll position
// 0; a content y lies in the box at y + H - pixels. The scroll position runs from `minScroll`
// (at most -1) to 0.
class StreamController final : public vexo::Emitter, public vexo::HasWeak {
public:
    using SectionPtr = std::shared_ptr<StreamSection>;
    using Compare = std::function<int(const StreamSection&, const StreamSection&)>;

    static constexpr double kDayStampHeight = 18.0;
    static constexpr double kSectionGap = 8.0;
    static constexpr double kPinnedStampGap = 16.0;
    static constexpr double kAtEndDistance = 50.0;
    static constexpr double kLoadMoreDistance = 1000.0;
    static constexpr double kFarScreens = 1.5;
    static constexpr double kDefaultScrollInset = 8.0;
    static constexpr std::chrono::milliseconds kRemovalDuration{400};

    StreamController();
    ~StreamController() override;

    // The lists: present oldest first, history newest first.
    const std::vector<SectionPtr>& present() const { return _present; }
    const std::vector<SectionPtr>& history() const { return _history; }
    // Display order: the oldest history section first, the newest present section last.
    std::vector<StreamSection*> sections() const;
    bool empty() const { return _present.empty() && _history.empty(); }
    StreamSlot oldestSlot() const { return -static_cast<StreamSlot>(_history.size()); }
    StreamSlot newestSlot() const { return static_cast<StreamSlot>(_present.size()) - 1; }
    bool hasSlot(StreamSlot slot) const { return slot >= oldestSlot() && slot <= newestSlot(); }
    StreamSection& sectionAt(StreamSlot slot) const;
    std::optional<StreamSlot> slotOf(const StreamSection& section) const;

    // Stream operations.
    void addToPresent(std::vector<SectionPtr> sections);
    // `sections` newest first, each older than the stream's oldest.
    void addToHistory(std::vector<SectionPtr> sections);
    void replace(const StreamSection& old, SectionPtr next);
    void remove(const StreamSection& section);
    // Collapses the section over 400 ms, then removes it; the same completion while it runs.
    vexo::Promise<void> removeAnimated(const SectionPtr& section);
    void reorder(const Compare& compare);
    void dispose() override;
    // Moves on whenever a section is added, replaced, removed or moved (but not when a collapse
    // asked for ends): a diff that compares with what it left knows nobody else changed the
    // lists meanwhile.
    std::uint64_t structureVersion() const { return _structureVersion; }

    const std::set<StreamSlot>& dirtySlots() const { return _dirty; }

    StreamPadding padding() const { return _padding; }
    void setPadding(StreamPadding padding);

    // Run flags of a slot: one run with the newer section below it; the run's oldest section.
    bool runContinues(StreamSlot slot) const;
    bool runStarts(StreamSlot slot) const;

    // Geometry over measured heights and estimates (content coordinates).
    double topOf(StreamSlot slot) const;
    double minScroll(double boxHeight) const;
    double spaceAbove(StreamSlot slot) const;

    // What else follows the user's drags of the stream (the emoji panel), as the scroll
    // controller's callbacks say: a drag began, one movement (true takes it from the stream), the
    // release (true stops the stream's fling).
    struct DragHooks {
        std::function<void()> onDragStart;
        std::function<bool(double delta, XScrollPosition& position)> onUserOffset;
        std::function<bool(double velocity)> onDragEnd;
    };
    void setDragHooks(DragHooks hooks) { _dragHooks = std::move(hooks); }

    // Scrolling.
    XScroll& scrollController() const { return *_scroll; }
    XScrollPosition* position() const;
    StreamAnchor anchor() const { return _anchor; }
    void setAnchor(StreamAnchor anchor);
    bool atEnd() const;
    void scrollToMax();
    // True once the section is in place (or already was); false without a position, for a
    // section outside the stream, or when a later request superseded this one.
    QCoro::Task<bool> scrollToSection(SectionPtr section, SectionPlacement placement,
                                      double inset = kDefaultScrollInset,
                                      const MotionToken* token = nullptr);
    void setLoadMoreHistory(std::function<void()> callback) { _loadMore = std::move(callback); }
    bool flyInPending() const { return _flyInPending; }
    const StreamFlight* flight() const { return _flight; }
    // The opacity of pinned day stamps: shown while the user scrolls, faded out after.
    vexo::ValueEmitter<double>& groupOpacity() { return _stampFade.opacity(); }

    // The view that shows the stream.
    struct ViewLink {
        std::function<void()> requestLayout;
        std::function<void()> flushLayout;
    };
    void attachView(ViewLink link);
    void detachView();
    void markNeedsLayout();
    // Builds every section's widget again at the next layout: what they show was worded in
    // another language.
    void rebuildBuilt();

    // The layout pass, at the box size.
    void performLayout(StreamLayoutHost& host, QSizeF box);
    // After the view forgot its children.
    void forgetBuilt();

    // Results of the last layout.
    const std::set<StreamSlot>& builtSlots() const { return _built; }
    const std::vector<StreamGroup>& groups() const { return _groups; }
    const std::vector<StreamRun>& runs() const { return _runs; }
    QSizeF box() const { return _box; }

private:
    struct Snapshot {
        std::map<StreamSlot, double> tops; // box y of each built section
        std::map<StreamSlot, double> heights;
        QSizeF size;
        double pixels = 0.0;
    };
    struct PendingJump {
        std::function<std::vector<StreamSlot>()> shows;
        StreamFlight::Landing to;
    };
    struct PendingRemoval {
        vexo::Promise<void> done;
        vexo::TimerPtr ticker;
        std::optional<std::chrono::microseconds> start;
    };
    struct Walk; // state of the first pass

    static std::size_t historyIndex(StreamSlot slot) { return static_cast<std::size_t>(-1 - slot); }

    // Space bookkeeping.
    double extentOf(StreamSlot slot) const;
    bool isDayStart(StreamSlot slot) const;
    double dayPresence(StreamSlot dayStart) const;
    StreamSlot dayStartOf(StreamSlot slot) const;
    void storeExtent(StreamSlot slot);
    void refreshAround(StreamSlot slot);
    void rebuildExtents();
    double extentNewerThan(StreamSlot slot) const;
    double bottomOf(StreamSlot slot) const;
    std::optional<StreamSlot> newestSlotWithTopAtOrAbove(double y) const;

    // The layout pass: measuring, the first pass from newer to older sections, day stamps.
    double measure(StreamSlot slot);
    void rebuild(StreamSlot slot);
    void flushDirtySlots();
    void around(StreamSlot slot, double rangeTop, double rangeBottom, double top,
                const std::function<void(StreamSlot)>& visit) const;
    void layOutAround(StreamSlot slot, double rangeTop, double rangeBottom, double top);
    void firstPass(double rangeTop, double rangeBottom, double translation);
    void placeOlderGroups(Walk& walk, double translation);
    void placeHeader(std::int64_t key, double presence, double& cursor, double translation);
    void pinGroups();

    // Keeping what the user looks at in place between layouts.
    std::optional<double> settledPixels(const std::optional<Snapshot>& previous, double cache);
    std::optional<StreamSlot> topmostVisibleSlot(const Snapshot& snapshot) const;
    double applyAnchoredScroll(std::optional<double> settled, double minimum, double before);
    void recordSnapshot(double pixels);
    void renumberSnapshot(const std::function<std::optional<StreamSlot>(StreamSlot)>& map);

    // Scrolling: the anchor follows the user; flights, and the fly-in to the newest end.
    bool userScrolls() const;
    void handleScrolled();
    void scrollingChanged();
    void setOut();
    void flyIn();
    // A flight to the newest end, which follows the end while it moves.
    void flyToEnd(const XScrollPosition& from);
    void held();
    bool released();
    vexo::Promise<void> fly(StreamFlightTarget target, StreamFlight::Landing to,
                            const MotionToken& token, double pixels,
                            std::function<std::vector<StreamSlot>()> shows = {});

    // Scrolling to a section: where it lands and which sections the flight shows.
    struct Strip {
        double top;
        double bottom;
    };
    Strip strip(double inset) const;
    bool isBelow(StreamSlot slot, double inset) const;
    double placedAt(StreamSlot slot, SectionPlacement placement, bool below, double inset) const;
    double landingOf(StreamSlot slot, SectionPlacement placement, bool below, double inset) const;
    std::vector<StreamSlot> landingSlots(StreamSlot slot, SectionPlacement placement, bool below,
                                         double inset, double approach, bool up) const;
    std::vector<StreamSlot> departureSlots(bool up, double approach) const;
    std::vector<StreamSlot> scrollSlots(StreamSlot slot, SectionPlacement placement, bool below,
                                        double inset, const MotionToken& token) const;
    // The steps of `scrollToSection` before it waits: an answer now, or the flight to wait for.
    std::variant<bool, vexo::Promise<void>> beginScrollTo(const SectionPtr& section,
                                                          SectionPlacement placement, double inset,
                                                          const MotionToken& token);

    std::vector<SectionPtr> _history;
    std::vector<SectionPtr> _present;
    std::uint64_t _structureVersion = 0;
    StreamSums _historySpace;
    StreamSums _presentSpace;
    std::set<StreamSlot> _dayStarts;

    StreamPadding _padding;
    std::set<StreamSlot> _dirty;
    bool _removedFlag = false;
    std::set<StreamSlot> _built;
    std::optional<double> _laidOutWidth;
    bool _rebuildBuilt = false;
    std::vector<StreamGroup> _groups;
    std::vector<StreamRun> _runs;
    std::optional<Snapshot> _snapshot;
    QSizeF _box;
    StreamLayoutHost* _host = nullptr;
    bool _disposed = false;
    ViewLink _view;
    std::unordered_map<const StreamSection*, PendingRemoval> _removals;

    std::unique_ptr<vexo::PublicEmitter> _scrollEmitter;
    std::unique_ptr<XScroll> _scroll;
    DragHooks _dragHooks;
    vexo::Unsubscribe _scrollingSubscription;
    StreamAnchor _anchor = StreamAnchor::bottom;
    StreamFlight* _flight = nullptr;
    std::uint64_t _flightSerial = 0;
    std::uint64_t _currentFlightSerial = 0;
    std::uint64_t _flyInFlightSerial = 0;
    bool _flyInPending = false;
    std::optional<PendingJump> _pendingJump;
    std::uint64_t _scrollGeneration = 0;
    std::optional<std::vector<StreamSlot>> _preMeasure;
    std::function<void()> _loadMore;
    StreamStampFade _stampFade;
};

} // namespace tovik
