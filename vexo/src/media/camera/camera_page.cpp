/*
 * Binds a camera session, its model and its view to the life of a route. Pushing notes where the
 * cell is and starts the model, each transition step moves the flight, and detaching closes the
 * model. Model changes leave through the page's own listeners, and a capture comes back through
 * `finish`, which reports it and pops the page.
 */
#include "vexo/src/media/camera/camera_page.h"

#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/media/camera/camera_page_view.h"
#include "vexo/src/media/design.h"
#include "vexo/src/navi/screen_slot.h"

#include <algorithm>

namespace vexo {

CameraPage::CameraPage(Setup setup) : _setup(std::move(setup)), _cell(_setup.cell) {
    // The page creates a session only when none is lent. `_session` points at whichever is used,
    // and must be set before the model, which takes it by reference.
    if (!_setup.session) {
        _ownSession = std::make_shared<CameraSession>(_setup.backend, _setup.orientation);
    }
    _session = _setup.session ? _setup.session : _ownSession.get();
    CameraPageModel::Setup model;
    model.filter = _setup.filter;
    model.flashAvailable = false;
    model.texts = {colors().failedToAccessCamera(), colors().noCameraFound(),
                   colors().cameraError(), colors().cameraBackgroundStopped()};
    model.normalize = _setup.normalize;
    model.finish = [this](XMediaPtr media) { finish(std::move(media)); };
    model.orientation = _setup.orientation;
    model.backend = _setup.backend;
    model.effects = _setup.effects;
    _model = std::make_unique<CameraPageModel>(*_session, std::move(model));
    _model->addListener([this] { notifyListeners(); });
}

CameraPage::~CameraPage() = default;

void CameraPage::onPush() {
    if (auto* cell = _cell.get()) {
        _cellRect = cell->rect();
    }
    // Without a rectangle `_flight` stays at 1 and `buildTransition` falls back to the ordinary
    // transition for the whole life of the page.
    if (_cellRect) {
        _flight = 0; // until the route's first step
    }
    detach(_model->start());
}

void CameraPage::onRemoved() {
    uncoverCell();
    ResultScreen<XMediaPtr>::onRemoved();
}

void CameraPage::uncoverCell() {
    if (auto* cell = _cell.get()) {
        cell->uncover();
    }
}

std::optional<QRectF> CameraPage::flightSource() const {
    const CameraCellSource* cell = _cell.get();
    const std::optional<QRectF> now = cell ? cell->rect() : std::nullopt;
    return now ? now : _cellRect;
}

TransitionFrame CameraPage::buildTransition(const ScreenSlot& slot) const {
    if (!_cellRect) {
        return ScreenTransitions::responsive(slot);
    }
    // The stack asks on every step of the route's animation: the flight follows it.
    return const_cast<CameraPage*>(this)->stepFlight(slot);
}

TransitionFrame CameraPage::stepFlight(const ScreenSlot& slot) {
    // Repeated on each step; `onRemoved` and `dispose` both undo it, so the cell gets its picture
    // back whichever way the page ends.
    if (auto* cell = _cell.get()) {
        cell->cover();
    }
    const Curve curve = _flightCurve.curveFor(slot.controller().status());
    _flight = std::clamp(slot.curved(curve), 0.0, 1.0);
    if (_view) {
        static_cast<CameraPageView&>(*_view).flightMoved();
    }
    TransitionFrame frame;
    frame.absorbsPointers = slot.controller().isAnimating();
    if (_model->errorMessage()) {
        // A page with an error fades as a whole instead.
        frame.opacity = _flight;
    }
    return frame;
}

void CameraPage::onDetach() {
    // Leaving while recording stops the recording and drops its file.
    detach(_model->close());
    ResultScreen<XMediaPtr>::onDetach();
}

void CameraPage::finish(XMediaPtr media) {
    // A page that is already popped neither reports a result nor pops a second time.
    if (popped()) {
        return;
    }
    // Runs before the pop, because the pop moves `media` away.
    if (_setup.onResult) {
        _setup.onResult(media);
    }
    pop(std::move(media));
}

QWidget* CameraPage::buildPresenter(QWidget* parent) {
    auto* view = new CameraPageView(*this, *_model, parent);
    view->setFocus();
    _view = view;
    return view;
}

void CameraPage::rebuildPresenter(QWidget& presenter) {
    static_cast<CameraPageView&>(presenter).refresh();
}

void CameraPage::dispose() {
    uncoverCell();
    // The session goes in as a parameter, not a capture: a coroutine keeps its own copy of its
    // parameters, while captures would die with this temporary lambda.
    if (_ownSession) {
        // The session outlives the page until its camera is closed.
        detach([](std::shared_ptr<CameraSession> session) -> QCoro::Task<void> {
            co_await session->close();
        }(_ownSession));
    } else {
        // A lent session stays open for its owner; only the model is closed, and that returns at
        // once if `onDetach` has already done it.
        detach(_model->close());
    }
    Emitter::dispose();
}

} // namespace vexo
