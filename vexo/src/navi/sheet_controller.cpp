/*
 * Keeps the lists that compete for a sheet's drags and supplies the scroll physics through which
 * the sheet can hold the current one still. The physics read the gate and `listMayScroll` from the
 * controller at each call, so a switch made by the sheet counts from the next movement. They hold
 * the controller weakly, and once it is gone the list scrolls on its own.
 */
#include "vexo/src/navi/sheet_controller.h"

#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/anim/scroll_view.h"

namespace vexo {

void SheetController::attach(ScrollView& list) {
    if (SheetController::list() == &list) {
        return;
    }
    // Besides the old entry of `list`, this sweeps out views that were destroyed without
    // detaching. Each view is thus in the vector once at most.
    std::erase_if(_lists, [&list](const QPointer<ScrollView>& attached) {
        return !attached || attached == &list;
    });
    _lists.emplace_back(&list);
    _listChanges.notifyListeners();
}

void SheetController::detach(ScrollView& list) {
    ScrollView* const before = SheetController::list();
    std::erase_if(_lists, [&list](const QPointer<ScrollView>& attached) {
        return !attached || attached == &list;
    });
    // Taking out a list from below the current one changes nothing for the sheet, so it stays
    // silent.
    if (SheetController::list() != before) {
        _listChanges.notifyListeners();
    }
}

ScrollView* SheetController::list() const {
    for (auto it = _lists.rbegin(); it != _lists.rend(); ++it) {
        if (*it) {
            return it->data();
        }
    }
    return nullptr;
}

ScrollPosition* SheetController::listPosition() const {
    ScrollView* const current = list();
    return current ? &current->position() : nullptr;
}

std::shared_ptr<const ScrollPhysics> SheetController::physics() {
    return std::make_shared<SheetScrollPhysics>(weak(this));
}

QCoro::Task<void> SheetController::animateDismiss() {
    // The copy lives in this coroutine's frame: if the hook is a coroutine lambda, its captures
    // must outlast the wait even when the member is replaced meanwhile.
    if (auto hook = _dismissHook) {
        co_await hook();
    }
}

void SheetController::registerUserOffsetGate(const void* owner, Gate gate) {
    _gateOwner = owner;
    _gate = std::move(gate);
}

void SheetController::unregisterUserOffsetGate(const void* owner) {
    // A late call from an earlier owner must not clear the gate of the one that registered after
    // it.
    if (_gateOwner == owner) {
        _gateOwner = nullptr;
        _gate = {};
    }
}

SheetScrollPhysics::SheetScrollPhysics(Weak<SheetController> controller,
                                       std::shared_ptr<const ScrollPhysics> parent)
    : ScrollPhysics(parent ? std::move(parent) : std::make_shared<ClampingScrollPhysics>())
    , _controller(std::move(controller)) {}

std::shared_ptr<const ScrollPhysics>
SheetScrollPhysics::applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const {
    return std::make_shared<SheetScrollPhysics>(_controller, buildParent(std::move(ancestor)));
}

bool SheetScrollPhysics::listMayScroll() const {
    return !_controller || _controller->listMayScroll;
}

double SheetScrollPhysics::applyPhysicsToUserOffset(const ScrollPosition& position,
                                                    double offset) const {
    if (_controller && _controller->gate() && !_controller->gate()(position, offset)) {
        return 0.0;
    }
    if (!listMayScroll()) {
        return 0.0;
    }
    return ScrollPhysics::applyPhysicsToUserOffset(position, offset);
}

// Returns the refused part of the move. With a maximum of 400, a value of 430 gives 30.
double SheetScrollPhysics::applyBoundaryConditions(const ScrollPosition& position,
                                                   double value) const {
    if (!listMayScroll()) {
        return value - position.pixels(); // the list stays where it is
    }
    if (value < position.minScrollExtent()) {
        return value - position.minScrollExtent();
    }
    if (value > position.maxScrollExtent()) {
        return value - position.maxScrollExtent();
    }
    return 0.0;
}

std::unique_ptr<Simulation>
SheetScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                              double velocity) const {
    if (!listMayScroll()) {
        return nullptr;
    }
    return ScrollPhysics::createBallisticSimulation(position, velocity);
}

} // namespace vexo
