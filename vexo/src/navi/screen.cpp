/*
 * Carries a screen through its one-way life: popped once, detached, its result completed, and
 * later removed when the exit has ended. The _popped flag ties these steps together: popWith sets
 * it, and resultState and onRemoved read it. A process-wide default transition, when set, decides
 * what buildTransition returns.
 */
#include "vexo/src/navi/screen.h"

#include "vexo/src/navi/default_transition.h"
#include "vexo/src/navi/screen_slot.h"

#include <QLayout>
#include <QWidget>

#include <utility>

namespace vexo {

using namespace std::chrono_literals;

DeviceOrientations allOrientations() {
    return {DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
            DeviceOrientation::portraitDown, DeviceOrientation::landscapeRight};
}

Screen::~Screen() = default;

void Screen::pop() {
    popWith({});
}

std::function<void()> Screen::popAction() {
    // Holds the screen weakly, so a button that keeps the callback does not extend the screen's
    // life.
    return [self = vexo::weak(this)] {
        if (self) {
            self->pop();
        }
    };
}

void Screen::popWith(std::any result) {
    if (_popped) {
        return;
    }
    // Kept to the end: the detach action may drop the host's last reference to this screen,
    // and the pop must still finish (its result).
    auto keepAlive = weak_from_this().lock();
    // Set before onDetach, so a pop made from within the detach action returns at once. The value
    // is passed on only if someone has already asked for the result; otherwise it is dropped.
    _popped = true;
    onDetach();
    if (_result) {
        _result->complete(std::move(result));
    }
}

ScreenResult Screen::resultState() {
    if (!_result) {
        _result.emplace();
        if (_popped) {
            // Nobody waited when it was popped; never leave a caller hanging.
            _result->complete(std::any());
        }
    }
    return *_result;
}

void Screen::onDetach() {
    // Taken out before the call, so a nested onDetach finds nothing to run twice.
    if (auto action = std::exchange(_detachAction, nullptr)) {
        action();
    }
}

void Screen::onRemoved() {
    if (!_popped) {
        return;
    }
    if (auto action = std::exchange(_removalAction, nullptr)) {
        action();
    }
}

void Screen::rebuildPresenter(QWidget& presenter) {
    if (auto* layout = presenter.layout()) {
        layout->invalidate();
    }
    presenter.updateGeometry();
    presenter.update();
}

namespace {

std::function<TransitionFrame(const ScreenSlot&)>& defaultTransition() {
    static std::function<TransitionFrame(const ScreenSlot&)> transition;
    return transition;
}

} // namespace

void setDefaultScreenTransition(std::function<TransitionFrame(const ScreenSlot&)> transition) {
    defaultTransition() = std::move(transition);
}

TransitionFrame Screen::buildTransition(const ScreenSlot& slot) const {
    // Read at every call, so a changed default also reaches screens already open.
    if (const auto& transition = defaultTransition()) {
        return transition(slot);
    }
    return ScreenTransitions::platformSlide(slot);
}

std::chrono::milliseconds Screen::transitionDuration() const {
    return 300ms;
}

std::size_t Screen::hash() const {
    return std::hash<const void*>()(this);
}

} // namespace vexo
