/*
 * Puts the gallery view on the router as a screen and ties it to the tile it was opened from. The
 * launcher looks up the start item's flight source and pushes a GalleryScreen, whose
 * buildPresenter() makes the view. From then on each buildTransition() call advances the view's
 * media flight, and the first one with a source id also takes a slot in the shared
 * HiddenMediaController. That slot follows the view's central item until the screen is removed or
 * destroyed.
 */
#include "app/pages/gallery/gallery_page.h"

#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/gallery/gallery_geometry.h"
#include "app/pages/gallery/gallery_more_sheet.h"
#include "app/pages/gallery/video_speed_sheet.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/x_router.h"

#include <algorithm>

namespace tovik {
namespace {

// The flight takes a single radius, so the largest corner stands for all four: 18, 18, 4 and 18
// give 18.
double cornerRadiusOf(const BubbleCorners& corners) {
    return std::max({corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight});
}

// Parameters are taken by value so that they live in the coroutine's frame while it waits. A sheet
// dismissed without a choice completes empty and leaves the speed alone.
QCoro::Task<void> awaitSpeed(vexo::ScreenFuture<double> sheet, std::function<void(double)> chosen) {
    if (const std::optional<double> rate = co_await std::move(sheet)) {
        chosen(*rate);
    }
}

} // namespace

GalleryScreen::GalleryScreen(GalleryArgs args, std::optional<GalleryFlightSource> source,
                             std::function<vexo::XRouter*()> router)
    : _args(std::move(args)), _opening(std::move(source)), _router(std::move(router)) {}

GalleryScreen::~GalleryScreen() {
    // Covers a screen destroyed without onRemoved(); after that call there is nothing left to
    // release.
    releaseHideSlot();
}

QWidget* GalleryScreen::buildPresenter(QWidget* parent) {
    GalleryViewHooks hooks;
    hooks.dismiss = popAction();
    // Captures a copy of the router getter rather than the screen, and asks it at each use, when
    // there may be no router.
    hooks.chooseSpeed = [router = _router](double rate, std::function<void(double)> chosen) {
        vexo::XRouter* on = router ? router() : nullptr;
        if (on) {
            vexo::detach(
                awaitSpeed(on->push(std::make_shared<VideoSpeedSheet>(rate)), std::move(chosen)));
        }
    };
    _view = new GalleryView(_args, std::move(hooks), parent);
    _view->setFlightLive();
    return _view;
}

std::optional<QString> GalleryScreen::currentSourceId() const {
    if (_args.items.empty()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(_args.items.size());
    // Until the view exists the start index stands in for the central one. The empty list is ruled
    // out above because no index would be valid for it.
    const int index = _view ? _view->centralIndex().value() : _args.startIndex;
    return _args.items[static_cast<std::size_t>(clampToItems(index, count))].sourceId;
}

std::optional<GalleryFlightSource> GalleryScreen::currentSource() const {
    if (_args.items.empty()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(_args.items.size());
    const int index = _view ? _view->centralIndex().value() : _args.startIndex;
    const GalleryItem& item = _args.items[static_cast<std::size_t>(clampToItems(index, count))];
    // Asked anew on each call instead of being kept, so the answer can follow a tile that has
    // moved.
    return item.flightSource ? item.flightSource() : std::nullopt;
}

std::optional<QString> GalleryScreen::hiddenId() const {
    return _hideSlot ? _hideSlot->id : std::nullopt;
}

void GalleryScreen::stage() {
    // step() calls this on each animation step, but the slot is taken once. With no view or no
    // source id yet, the next step tries again.
    if (_hideSlot || !_view) {
        return;
    }
    const auto id = currentSourceId();
    if (!id) {
        return;
    }
    _hideSlot = vexo::HiddenMediaController::instance().acquire(*id);
    // Moves the slot to the new item's id when the user swipes to another one.
    _followCentral = vexo::subscribe(_view->centralIndex(), [this] { syncHideSlot(); });
}

void GalleryScreen::syncHideSlot() {
    if (const auto id = currentSourceId(); _hideSlot && id) {
        vexo::HiddenMediaController::instance().update(_hideSlot, *id);
    }
}

void GalleryScreen::releaseHideSlot() {
    // Unsubscribes before giving the slot up, so no index change is handled for a slot already
    // released. Both parts check first, so repeated calls do nothing.
    if (_followCentral) {
        _followCentral();
        _followCentral = nullptr;
    }
    if (_hideSlot) {
        vexo::HiddenMediaController::instance().release(_hideSlot);
        _hideSlot.reset();
    }
}

// Turns the source's global rectangle into the view's coordinates, in which the flight works. A
// missing or empty source gives an empty target.
vexo::FlightTarget GalleryScreen::targetOf(const std::optional<GalleryFlightSource>& source) const {
    if (!source || !_view || source->globalRect.isEmpty()) {
        return {};
    }
    const QPoint at = _view->mapFromGlobal(source->globalRect.topLeft());
    return {QRectF(at, QSizeF(source->globalRect.size())), cornerRadiusOf(source->corners)};
}

void GalleryScreen::step(const vexo::ScreenSlot& slot) {
    stage();
    if (!_view) {
        return;
    }
    vexo::MediaFlight& flight = _view->flight();
    if (_opening && !_opening->snapshot.isNull()) {
        // Worked out again on each step, as the rectangle is relative to where the view is now.
        const vexo::FlightTarget start = targetOf(_opening);
        flight.setOpening(_opening->snapshot, start.rect, start.radius);
    }
    // The target is passed as a function that looks up the current item, which after a swipe is
    // not the one the gallery opened on.
    const auto began = flight.step(slot.controller().value(), slot.isReversing(),
                                   [this] { return targetOf(currentSource()); });
    if (began) {
        // The tile's picture is there at once; the flight drops it if the close is taken back.
        if (const auto source = currentSource()) {
            flight.closePictureArrived(*began, source->snapshot);
        }
    }
}

vexo::TransitionFrame GalleryScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    // The stack asks on every step of the route's animation: the flight follows it.
    const_cast<GalleryScreen*>(this)->step(slot);
    vexo::TransitionFrame frame;
    // The motion is the flight's work, so the rest of the frame keeps its defaults.
    frame.absorbsPointers = slot.controller().isAnimating();
    return frame;
}

std::chrono::milliseconds GalleryScreen::transitionDuration() const {
    return motion().reducedMotion() ? std::chrono::milliseconds{0} : kTransition;
}

// Shared pointers may keep the screen alive after its removal, so the slot and the opening
// snapshot are let go here rather than in the destructor.
void GalleryScreen::onRemoved() {
    releaseHideSlot();
    _opening.reset();
    vexo::Screen::onRemoved();
}

GalleryScreenLauncher::GalleryScreenLauncher(std::function<vexo::XRouter*()> router)
    : _router(std::move(router)) {}

GalleryScreenLauncher::~GalleryScreenLauncher() = default;

std::shared_ptr<GalleryScreen> GalleryScreenLauncher::shown() const {
    // The launcher holds the screen weakly and does not prolong its life. One that is popped but
    // still closing counts as not shown.
    auto screen = _shown.lock();
    return screen && !screen->popped() ? screen : nullptr;
}

void GalleryScreenLauncher::openGallery(QWidget* origin, GalleryArgs args) {
    vexo::XRouter* router = _router ? _router() : nullptr;
    if (!router || !origin) {
        return;
    }
    std::optional<GalleryFlightSource> source;
    if (!args.items.empty()) {
        const int count = static_cast<int>(args.items.size());
        const GalleryItem& start =
            args.items[static_cast<std::size_t>(clampToItems(args.startIndex, count))];
        if (start.flightSource) {
            source = start.flightSource();
        }
    }
    // The source is fetched before this line because the start item lives in args, which is moved
    // from here.
    auto screen = std::make_shared<GalleryScreen>(std::move(args), std::move(source), _router);
    _shown = screen;
    router->push(screen);
}

void GalleryScreenLauncher::closeGallery() {
    if (const auto screen = shown()) {
        screen->pop();
    }
}

void GalleryScreenLauncher::showMoreSheet(GalleryMoreActions actions) {
    vexo::XRouter* router = _router ? _router() : nullptr;
    // With no action to offer the sheet would have no rows, so none is pushed.
    if (!router || actions.empty()) {
        return;
    }
    router->push(std::make_shared<GalleryMoreSheet>(std::move(actions)));
}

} // namespace tovik
