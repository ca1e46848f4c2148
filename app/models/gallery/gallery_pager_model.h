#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tovik {

// What one page learns from the pager, and how it moves the pager: whether it is the central
// page, whether any of it is on screen, and the pager's turns, nudges and settles. Owned by the
// pager; a page only reads it and listens.
class GalleryItemController : public vexo::Emitter {
public:
    bool isCentral() const { return _central; }
    bool isVisible() const { return _visible; }

    std::function<void()> goToPrevious;
    std::function<void()> goToNext;
    std::function<double(double delta)> nudgePager;
    std::function<void(double velocity)> settlePager;
    // Vertical drags towards dismissal, passed on to the drag-to-dismiss carrier.
    std::function<double(double delta)> onDrag;
    std::function<void(double velocity)> onDragEnd;

private:
    friend class GalleryPagerModel;
    void setCentral(bool central);
    void setVisible(bool visible);

    bool _central = false;
    bool _visible = false;
};

// The gallery's pager without widgets: pages one slot wide (the viewport plus a 40 px gap) side
// by side, a scroll position in pixels, the central page decided when a scroll ends, and one
// controller per built page keyed by the page's source id, of which only the three around the
// centre survive a scroll's end. Notifies whenever the position or the central page changes.
class GalleryPagerModel : public vexo::Emitter {
public:
    static constexpr double kGap = 40.0;
    static constexpr std::chrono::milliseconds kTurnDuration{250};

    GalleryPagerModel(std::vector<QString> sourceIds, int initialIndex);
    ~GalleryPagerModel() override;

    // Called once for every scroll that ends on another central page.
    std::function<void(int index)> onCentralChanged;
    // Passed through to every controller.
    std::function<double(double delta)> onDrag;
    std::function<void(double velocity)> onDragEnd;

    int count() const { return static_cast<int>(_ids.size()); }
    int centralIndex() const { return _central; }
    const std::vector<QString>& sourceIds() const { return _ids; }

    // The slot width (viewport width + 40): the pager has no position until it is known.
    void setSlotWidth(double width);
    double slotWidth() const { return _slot; }
    bool hasPosition() const { return _slot > 0; }
    double pixels() const { return _pixels; }
    // The fractional page the pager shows; the central page before it has a position.
    double page() const;
    bool isVisibleAt(int index) const;
    double parallaxFor(int index) const;
    bool isTurning() const { return _turn.isAnimating(); }

    // The controller of page `index`, made on first use.
    std::shared_ptr<GalleryItemController> controllerFor(int index);
    bool hasControllerFor(const QString& sourceId) const { return _controllers.count(sourceId); }
    std::size_t controllerCount() const { return _controllers.size(); }

    // While scrolling is off (two fingers down) drags move nothing.
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool scrollEnabled() const { return _scrollEnabled; }

    // A horizontal drag of the pages by the user (positive: content moves right) and its
    // release with the pointer's velocity in pixels per second.
    void dragBy(double dx);
    void release(double velocity);

    void goToNext();
    void goToPrevious();
    void turnTo(int index);
    // A zoomed photo's over-pan: moves the position at once; answers how far it really moved.
    double nudgeBy(double delta);
    // The end of such a nudge, velocity positive towards the next page.
    void settle(double velocity);

    // New items: controllers of items that left go, the central page is kept within them.
    void setItems(std::vector<QString> sourceIds);

private:
    double maxExtent() const;
    void setPixels(double pixels);
    void scrollEnded();
    void refreshVisibility();
    void refreshCentrality();
    void evictOutsideWindow();
    void animateTo(double pixels);

    std::vector<QString> _ids;
    int _central = 0;
    double _slot = 0;
    double _pixels = 0;
    bool _scrollEnabled = true;
    bool _dragging = false;
    std::map<QString, std::shared_ptr<GalleryItemController>> _controllers;
    vexo::AnimationController _turn{kTurnDuration};
    double _turnFrom = 0;
    double _turnTo = 0;
};

} // namespace tovik
