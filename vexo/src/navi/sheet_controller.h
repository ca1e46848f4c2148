#pragma once

#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

class ScrollPosition;
class ScrollView;

// Shared by a sheet and the list inside it, so that a single drag can first scroll the list and
// then move the sheet, or the reverse. The list attaches its scroll view and scrolls with
// `physics()`; the sheet registers a gate that decides, drag movement by drag movement, whether
// the list may take it, and switches `listMayScroll` off while the sheet itself follows the
// pointer.
//
// One list at a time shares the sheet's drags: the one attached last. A screen pushed inside the
// sheet attaches its own list over the body's, and when it detaches on leaving, the body's list
// shares the drags again.
class SheetController : public HasWeak {
public:
    // Asks whether the list at `position` may take a drag movement of `offset`.
    using Gate = std::function<bool(const ScrollPosition& position, double offset)>;

    SheetController() = default;
    SheetController(const SheetController&) = delete;
    SheetController& operator=(const SheetController&) = delete;

    // Makes `list` the one that shares the drags (attaching it again moves it to the top).
    void attach(ScrollView& list);
    // Forgets `list` wherever it is among the attached ones; the list attached before it takes
    // over when it was the current one.
    void detach(ScrollView& list);
    // The list attached last and not yet detached (nor destroyed); null without one.
    ScrollView* list() const;
    // Notifies when a list attaches or detaches.
    Emitter& listChanges() { return _listChanges; }
    ScrollPosition* listPosition() const;

    // New scroll physics bound to this controller, for the list inside the sheet.
    std::shared_ptr<const ScrollPhysics> physics();

    // Plays the attached sheet's dismiss animation and completes when it has ended; at once
    // without a sheet. Does not pop anything: the caller pops its screen afterwards.
    QCoro::Task<void> animateDismiss();

    bool listMayScroll = true;

    // For the sheet.
    void registerUserOffsetGate(const void* owner, Gate gate);
    void unregisterUserOffsetGate(const void* owner);
    const Gate& gate() const { return _gate; }
    void setDismissHook(std::function<QCoro::Task<void>()> hook) { _dismissHook = std::move(hook); }

private:
    // Bottom first.
    std::vector<QPointer<ScrollView>> _lists;
    PublicEmitter _listChanges;
    const void* _gateOwner = nullptr;
    Gate _gate;
    std::function<QCoro::Task<void>()> _dismissHook;
};

// The scroll physics of a list inside a sheet: it consults the controller at every rule.
class SheetScrollPhysics final : public ScrollPhysics {
public:
    SheetScrollPhysics(Weak<SheetController> controller,
                       std::shared_ptr<const ScrollPhysics> parent = {});

    std::shared_ptr<const ScrollPhysics>
    applyTo(std::shared_ptr<const ScrollPhysics> ancestor) const override;
    double applyPhysicsToUserOffset(const ScrollPosition& position, double offset) const override;
    double applyBoundaryConditions(const ScrollPosition& position, double value) const override;
    std::unique_ptr<Simulation> createBallisticSimulation(const ScrollPosition& position,
                                                          double velocity) const override;

private:
    bool listMayScroll() const;

    Weak<SheetController> _controller;
};

} // namespace vexo
