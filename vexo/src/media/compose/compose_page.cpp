/*
 * Puts the compose page on the screen and ties its model to the route, the tool screens and the
 * two flights that carry its picture in and out. The route's animation asks for a transition, and
 * that request steps the flight in charge: the tile flight, until a send creates a close flight
 * that takes over for the rest of the page's life. The view reaches the page through the actions
 * handed to it, and the hidden thumbnail follows the item in view until the page is removed.
 */
#include "vexo/src/media/compose/compose_page.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/compose/compose_page_view.h"
#include "vexo/src/media/compose/crop_tool_screen.h"
#include "vexo/src/media/media_host.h"
#include "vexo/src/navi/screen_slot.h"

#include <QPointer>

#include <utility>

namespace vexo {

// The entry must be owned by a shared pointer, since the tool screen is given one. A tool screen
// that closes without a result counts as not applied.
QCoro::Task<bool> ScreenComposeTools::crop(ComposeEntry& entry) {
    XRouter* router = MediaHost::isInstalled() ? MediaHost::current().router() : nullptr;
    if (!router || !entry.cropLayer()) {
        co_return false;
    }
    auto pushed = router->push(std::make_shared<CropToolScreen>(entry.shared_from_this()));
    const std::optional<bool> applied = co_await std::move(pushed);
    co_return applied.value_or(false);
}

QCoro::Task<bool> ScreenComposeTools::draw(ComposeEntry& entry) {
    if (!_draw) {
        co_return false;
    }
    co_return co_await _draw(entry);
}

ComposePage::ComposePage(std::vector<XMediaPtr> media, ComposePageModel::Submit onSubmit,
                         ComposePageModel::Options options,
                         std::shared_ptr<ScreenComposeTools> tools)
    : _model(std::make_unique<ComposePageModel>(std::move(media), std::move(onSubmit),
                                                std::move(options)))
    , _tools(tools ? std::move(tools) : std::make_shared<ScreenComposeTools>()) {}

ComposePage::ComposePage(std::vector<std::shared_ptr<ComposeEntry>> borrowed,
                         ComposePageModel::Submit onSubmit, ComposePageModel::Options options,
                         std::shared_ptr<ScreenComposeTools> tools)
    : _model(std::make_unique<ComposePageModel>(std::move(borrowed), std::move(onSubmit),
                                                std::move(options)))
    , _tools(tools ? std::move(tools) : std::make_shared<ScreenComposeTools>()) {}

// The index listener is taken off while the model still exists, and the view, built on a reference
// to the model, goes before the model is disposed. If a parent has already deleted the view, the
// QPointer is null and the delete does nothing.
ComposePage::~ComposePage() {
    releaseHideSlot();
    delete _view.data();
    _model->dispose();
}

void ComposePage::onPush() {
    _model->start();
    _indexListener = _model->currentIndex().addListener([this] { syncHideSlot(); });
}

void ComposePage::onRemoved() {
    releaseHideSlot();
    Screen::onRemoved();
}

// The first id acquires a slot and later ones update that same slot. When the model names no id,
// the slot stays as it was.
void ComposePage::syncHideSlot() const {
    const std::optional<QString> id = _model->currentHideId();
    if (!id) {
        return;
    }
    HiddenMediaController& hidden = HiddenMediaController::instance();
    if (!_hideSlot) {
        _hideSlot = hidden.acquire(id);
    } else {
        hidden.update(_hideSlot, id);
    }
}

// Runs on removal and again in the destructor; each part clears what it gives back, so a second
// run does nothing.
void ComposePage::releaseHideSlot() {
    if (_indexListener) {
        _model->currentIndex().removeListener(*_indexListener);
        _indexListener.reset();
    }
    if (_hideSlot) {
        HiddenMediaController::instance().release(std::exchange(_hideSlot, nullptr));
    }
}

void ComposePage::onActive() {
    if (auto* view = dynamic_cast<ComposePageView*>(_view.data())) {
        view->publishFit();
    }
}

QWidget* ComposePage::buildPresenter(QWidget* parent) {
    // Made once and only for a page with an origin, so building the presenter again keeps the
    // flight and its progress.
    if (_model->origin() && !_tileFlight) {
        _tileFlight = std::make_unique<MediaFlight>();
        _tileFlight->afterFrame = [](std::function<void()> run) {
            frameTicker().afterNextFrame(std::move(run));
        };
    }
    ComposePageActions actions{.submit = [this] { handleSubmit(); },
                               .cancel = [this] { handleCancel(); },
                               .crop = [this] { detach(openCrop()); },
                               .draw = _tools->canDraw()
                                           ? std::function<void()>([this] { detach(openDraw()); })
                                           : std::function<void()>(),
                               .closeFrame = [this] { return _closeFrame; },
                               .tileFlight = [this] { return tileFlight(); },
                               .chromeOpacity = [this] { return chromeOpacity(); }};
    _view = new ComposePageView(*_model, std::move(actions), parent);
    if (_tileFlight) {
        _tileFlight->repaint = [view = _view] {
            if (view) {
                view->update();
            }
        };
    }
    return _view;
}

MediaFlight* ComposePage::tileFlight() const {
    return _tileFlight && !_closeFlight ? _tileFlight.get() : nullptr;
}

double ComposePage::chromeOpacity() const {
    const MediaFlight* flight = tileFlight();
    return flight ? flight->progress() : 1.0;
}

// Only the corner is moved, the size stays. If the view begins 40 px below the top of its window,
// (100, 80) becomes (100, 40). Without a view the rectangle comes back unchanged.
QRectF ComposePage::inPage(const QRectF& windowRect) const {
    if (!_view) {
        return windowRect;
    }
    return {_view->mapFrom(_view->window(), windowRect.topLeft()), windowRect.size()};
}

std::optional<FlightSource> ComposePage::closeTile() const {
    const auto& origin = _model->origin();
    const std::optional<QString>& id = _model->focusedEntry().sourceId();
    if (_model->submitted() || !origin || !origin->sourceFor || !id) {
        return std::nullopt;
    }
    std::optional<FlightSource> tile = origin->sourceFor(*id);
    if (tile) {
        tile->windowRect = inPage(tile->windowRect);
    }
    return tile;
}

// The opening rectangle is converted anew on each step, so it follows where the view lies in its
// window at that moment.
void ComposePage::stepTileFlight(const ScreenSlot& slot) {
    auto* view = dynamic_cast<ComposePageView*>(_view.data());
    if (!view) {
        return;
    }
    if (const auto& opening = _model->origin()->opening) {
        _tileFlight->setOpening(opening->picture, inPage(opening->windowRect), opening->radius);
    }
    // The callback keeps the whole tile here, because the flight's target takes just the rectangle
    // and radius, while the picture is needed once the step has returned.
    std::optional<FlightSource> target;
    const auto began =
        _tileFlight->step(slot.controller().value(), slot.isReversing(), [this, &target] {
            target = closeTile();
            return target ? FlightTarget{target->windowRect, target->radius} : FlightTarget{};
        });
    if (began && target) {
        // The tile's picture is there at once; the flight drops it if the close is taken back.
        _tileFlight->closePictureArrived(*began, target->picture);
    }
    view->followTileFlight();
}

void ComposePage::handleSubmit() {
    // The page and its weak handle are passed as arguments, which the coroutine frame keeps;
    // captures would belong to the temporary lambda and be gone after the first suspension. After
    // the wait the handle is asked before `page` is touched, as the page may have been deleted
    // meanwhile. Without results the page stays open.
    detach([](ComposePage* page, Weak<ComposePage> self) -> QCoro::Task<void> {
        auto results = co_await page->_model->submit();
        if (results && self.get() && !page->popped()) {
            page->syncHideSlot(); // from now on under what it became
            // The flight has to exist before the pop, so that the closing animation's transitions
            // find it and don't step the tile flight instead.
            page->startCloseFlight();
            page->pop(std::move(*results));
        }
    }(this, Weak<ComposePage>(this)));
}

void ComposePage::startCloseFlight() {
    auto* view = dynamic_cast<ComposePageView*>(_view.data());
    const auto& sent = _model->sendResult();
    // An item that was not sent flies nowhere: another item's bubble is not where it shows.
    const std::optional<QString> id = _model->sentIdInView();
    if (!view || !sent || !sent->sourceFor || !id) {
        return;
    }
    auto shown = view->shownPicture();
    if (!shown) {
        return;
    }
    const QPointer<QWidget> page(view);
    _closeFlight = std::make_unique<ComposeCloseFlight>(
        shown->first, [page, sourceFor = sent->sourceFor, id = *id]() -> std::optional<QRectF> {
            const std::optional<QRectF> target = page ? sourceFor(id) : std::nullopt;
            if (!target) {
                return std::nullopt;
            }
            // The target comes in global coordinates, and adding the place of the global origin
            // makes them the page's. With the page at (200, 100) that origin is (-200, -100), so a
            // target at (500, 400) lands at (300, 300).
            return target->translated(QPointF(page->mapFromGlobal(QPoint(0, 0))));
        });
    view->handOverToFlight(std::move(shown->second));
}

TransitionFrame ComposePage::buildTransition(const ScreenSlot& slot) const {
    // Not while the route is being removed: a transition asked for after the release would acquire
    // the slot again.
    if (!slot.removing()) {
        syncHideSlot();
    }
    if (!_closeFlight && _tileFlight) {
        // The stack asks on every step of the route's animation: the flight follows it, over
        // the screen beneath while the backdrop fades.
        const_cast<ComposePage*>(this)->stepTileFlight(slot);
        TransitionFrame frame;
        // Pointers are taken away only while the route moves, so the page at rest can be used.
        // After a send, further down, they are absorbed in every frame.
        frame.absorbsPointers = slot.controller().isAnimating();
        return frame;
    }
    if (!_closeFlight) {
        return Screen::buildTransition(slot);
    }
    // The page stays in place while it closes: the backdrop fades and the picture flies.
    const double value = slot.controller().value();
    // Stored before the repaint is requested, because the view is given this frame through its
    // `closeFrame` action.
    _closeFrame =
        CloseFrame{_closeFlight->rectAt(value), ComposeCloseFlight::backdropOpacity(value),
                   _closeFlight->pictureOpacity(value)};
    if (_view) {
        _view->update();
    }
    TransitionFrame frame;
    frame.absorbsPointers = true;
    return frame;
}

void ComposePage::handleCancel() {
    pop();
}

QCoro::Task<void> ComposePage::openCrop() {
    // Read once, before the wait, so the tool keeps working on this item even if another one comes
    // into view.
    ComposeEntry& entry = _model->focusedEntry();
    entry.bakeViewerTransform();
    co_await entry.openCropEditor(_tools);
}

QCoro::Task<void> ComposePage::openDraw() {
    ComposeEntry& entry = _model->focusedEntry();
    entry.bakeViewerTransform();
    co_await entry.openDrawEditor(_tools);
}

} // namespace vexo
