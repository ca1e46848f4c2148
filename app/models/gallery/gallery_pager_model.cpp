/*
 * Scrolls a row of equally wide pages and keeps a controller for each item that asked for one.
 * Drags, nudges and animated turns all move the position through setPixels, which updates the
 * items' visibility before notifying. The central page is a separate value that follows when a
 * scroll ends, and controllers away from it are then disposed. Most movement needs a position;
 * until there is one, page() answers with the central index.
 */
#include "app/models/gallery/gallery_pager_model.h"

#include "app/core/design/design_motion.h"
#include "app/models/gallery/gallery_geometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tovik {

void GalleryItemController::setCentral(bool central) {
    if (_central != central) {
        _central = central;
        notifyListeners();
    }
}

void GalleryItemController::setVisible(bool visible) {
    if (_visible != visible) {
        _visible = visible;
        notifyListeners();
    }
}

GalleryPagerModel::GalleryPagerModel(std::vector<QString> sourceIds, int initialIndex)
    : _ids(std::move(sourceIds)), _central(clampToItems(initialIndex, count())) {
    // One 0 to 1 animation serves all turns; the two end points map it to pixels.
    _turn.addListener([this] { setPixels(_turnFrom + (_turnTo - _turnFrom) * _turn.value()); });
}

GalleryPagerModel::~GalleryPagerModel() {
    for (auto& [id, controller] : _controllers) {
        // Callers may hold shared pointers too, so dropping the map's own would not be enough to
        // end the controllers.
        controller->dispose();
    }
}

void GalleryPagerModel::setSlotWidth(double width) {
    if (width == _slot) {
        return;
    }
    // The position keeps its page across a resize.
    const double keptPage = page();
    _slot = width;
    // A running turn aims at pixels of the old width.
    _turn.stop();
    setPixels(keptPage * _slot);
}

double GalleryPagerModel::page() const {
    return hasPosition() ? _pixels / _slot : _central;
}

bool GalleryPagerModel::isVisibleAt(int index) const {
    // Strictly below 1: at page 2 just item 2 is visible, at 2.3 items 2 and 3 are.
    return std::abs(index - page()) < 1;
}

double GalleryPagerModel::parallaxFor(int index) const {
    return hasPosition() ? pageParallax(index, page(), _slot) : 0.0;
}

double GalleryPagerModel::maxExtent() const {
    return std::max(0, count() - 1) * _slot;
}

std::shared_ptr<GalleryItemController> GalleryPagerModel::controllerFor(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const QString& id = _ids[static_cast<std::size_t>(index)];
    // Keyed by source id, not index, so an item keeps its controller when the list shifts around
    // it.
    if (const auto found = _controllers.find(id); found != _controllers.end()) {
        return found->second;
    }
    auto controller = std::make_shared<GalleryItemController>();
    // Written directly instead of through the setters: the starting state is not a change to
    // announce.
    controller->_central = index == _central;
    controller->_visible = isVisibleAt(index);
    controller->goToPrevious = [this] { goToPrevious(); };
    controller->goToNext = [this] { goToNext(); };
    controller->nudgePager = [this](double delta) { return nudgeBy(delta); };
    controller->settlePager = [this](double velocity) { settle(velocity); };
    // The handler is looked up when the drag happens, so it can be set after the controller was
    // made; without one, 0 is returned.
    controller->onDrag = [this](double delta) { return onDrag ? onDrag(delta) : 0.0; };
    controller->onDragEnd = [this](double velocity) {
        if (onDragEnd) {
            onDragEnd(velocity);
        }
    };
    _controllers.emplace(id, controller);
    return controller;
}

void GalleryPagerModel::setPixels(double pixels) {
    if (pixels == _pixels) {
        return;
    }
    _pixels = pixels;
    refreshVisibility();
    notifyListeners();
}

void GalleryPagerModel::dragBy(double dx) {
    if (!hasPosition() || !_scrollEnabled || count() == 0) {
        return;
    }
    _turn.stop();
    // Marks that release has something to finish; a release without a drag is ignored.
    _dragging = true;
    double next = _pixels - dx;
    // Past either end the pages follow at a third of the finger's pace.
    if (next < 0 || next > maxExtent()) {
        // The whole step is slowed, including the part before the edge: at 10 px a pull of 30
        // would reach -20, so it moves 10 instead and stops at 0.
        next = _pixels - dx / 3;
    }
    setPixels(next);
}

void GalleryPagerModel::release(double velocity) {
    if (!_dragging) {
        return;
    }
    _dragging = false;
    // A fling to the left (negative velocity) goes to the next page.
    const double current = page();
    double target = current;
    if (std::abs(velocity) > 200) {
        // From 2.3 a fling forward gives 3 and one back gives 2, the page boundary in that
        // direction; from exactly 2 they give 3 and 1. The clamp below brings a pull past either
        // end back to the edge page.
        target = velocity < 0 ? std::floor(current) + 1 : std::ceil(current) - 1;
    }
    const int i = std::clamp(static_cast<int>(std::lround(target)), 0, std::max(0, count() - 1));
    animateTo(i * _slot);
}

void GalleryPagerModel::goToNext() {
    if (_central < count() - 1) {
        // Counted from the central page, which does not change until the turn ends, so a second
        // call during a turn from 2 to 3 aims at 3 again.
        turnTo(_central + 1);
    }
}

void GalleryPagerModel::goToPrevious() {
    if (_central > 0) {
        turnTo(_central - 1);
    }
}

void GalleryPagerModel::turnTo(int index) {
    if (!hasPosition()) {
        return;
    }
    animateTo(clampToItems(index, count()) * _slot);
}

void GalleryPagerModel::animateTo(double pixels) {
    _turn.stop();
    // With nothing to animate the scroll still has to end, or the central page and the kept
    // controllers would not be brought up to date.
    if (motion().reducedMotion() || pixels == _pixels) {
        setPixels(pixels);
        scrollEnded();
        return;
    }
    // Both end points must be set before the value goes back to 0: the listener computes pixels
    // from them, and old ones would make the pages jump.
    _turnFrom = _pixels;
    _turnTo = pixels;
    _turn.setValue(0.0);
    _turn.animateTo(1.0, kTurnDuration, vexo::Curves::easeOut, [this](vexo::AnimationEnd end) {
        // An interrupted turn has not arrived, so it leaves the central page alone.
        if (end == vexo::AnimationEnd::completed) {
            scrollEnded();
        }
    });
}

double GalleryPagerModel::nudgeBy(double delta) {
    if (!hasPosition()) {
        return 0.0;
    }
    // No pull past the ends here. The part actually moved is returned, so the caller can tell what
    // was left over: at 1590 of 1600 a nudge of 30 returns 10.
    const double next = std::clamp(_pixels + delta, 0.0, maxExtent());
    if (next == _pixels) {
        return 0.0;
    }
    const double moved = next - _pixels;
    _turn.stop();
    setPixels(next);
    // Unlike a drag, every nudge that moves counts as a finished scroll, so the central page
    // changes as soon as another one is nearest.
    scrollEnded();
    return moved;
}

void GalleryPagerModel::settle(double velocity) {
    if (!hasPosition()) {
        return;
    }
    // Here a positive velocity leads to the next page, the opposite of release, where it is the
    // finger's direction.
    if (const auto target = settlePagerTarget(page(), velocity, _central, count())) {
        turnTo(*target);
    }
}

void GalleryPagerModel::scrollEnded() {
    if (!hasPosition() || count() == 0) {
        return;
    }
    const int b = std::clamp(static_cast<int>(std::lround(page())), 0, count() - 1);
    if (b != _central) {
        // Updated first, so the items, the listeners and the callback all find the new centre when
        // told.
        _central = b;
        refreshCentrality();
        notifyListeners();
        if (onCentralChanged) {
            onCentralChanged(b);
        }
    }
    // Runs even if the centre stayed, since other items may have asked for controllers meanwhile.
    evictOutsideWindow();
}

void GalleryPagerModel::refreshVisibility() {
    for (int i = 0; i < count(); ++i) {
        if (const auto found = _controllers.find(_ids[static_cast<std::size_t>(i)]);
            found != _controllers.end()) {
            found->second->setVisible(isVisibleAt(i));
        }
    }
}

void GalleryPagerModel::refreshCentrality() {
    for (int i = 0; i < count(); ++i) {
        if (const auto found = _controllers.find(_ids[static_cast<std::size_t>(i)]);
            found != _controllers.end()) {
            found->second->setCentral(i == _central);
        }
    }
}

void GalleryPagerModel::evictOutsideWindow() {
    if (_controllers.empty()) {
        return;
    }
    std::set<QString> keep;
    // With page 5 central, 4, 5 and 6 keep their controllers; others are made anew by
    // controllerFor when next asked for.
    for (const int i : PageWindow::visible(_central, count())) {
        keep.insert(_ids[static_cast<std::size_t>(i)]);
    }
    for (auto it = _controllers.begin(); it != _controllers.end();) {
        if (keep.count(it->first)) {
            ++it;
        } else {
            it->second->dispose();
            // erase returns the next entry, so the loop must not advance as well.
            it = _controllers.erase(it);
        }
    }
}

void GalleryPagerModel::setItems(std::vector<QString> sourceIds) {
    _ids = std::move(sourceIds);
    const std::set<QString> present(_ids.begin(), _ids.end());
    for (auto it = _controllers.begin(); it != _controllers.end();) {
        // Items still in the list keep their controllers, and with them whoever listens.
        if (present.count(it->first)) {
            ++it;
        } else {
            it->second->dispose();
            it = _controllers.erase(it);
        }
    }
    // A shorter list pulls the centre to its last item; an empty one gives 0.
    const int clamped = clampToItems(_central, count());
    if (clamped != _central) {
        _central = clamped;
        refreshCentrality();
    }
    // The same id may now sit at another index, so its visibility is worked out again.
    refreshVisibility();
    notifyListeners();
}

} // namespace tovik
