#pragma once

#include "vexo/src/gestures/gesture_arena.h"
#include "vexo/src/gestures/gesture_binding.h"
#include "vexo/src/gestures/pointer_event.h"

#include <memory>
#include <vector>

namespace vexo {

// A recogniser of one kind of gesture: it takes the pointers that go down on its area, follows
// them and competes for them in the arena. Callbacks may destroy the recogniser.
class GestureRecognizer : public GestureArenaMember, public PointerHandler {
public:
    ~GestureRecognizer() override;

    // A pointer went down (or a pan-zoom started) on the recogniser's area; `event.position` is
    // in the area's coordinates. Returns whether it took the pointer.
    bool addPointer(const PointerEvent& event);

protected:
    // Whether this recogniser wants the pointer at all.
    virtual bool isPointerAllowed(const PointerEvent& event) const = 0;
    // The pointer was taken: remember what is needed; the recogniser already follows it.
    virtual void didAddPointer(const PointerEvent& event) = 0;

    void stopTrackingPointer(int pointer);
    // Claims (or gives up) every pointer this recogniser competes for.
    void resolve(bool accepted);
    void resolvePointer(int pointer, bool accepted);
    bool tracks(int pointer) const;
    // Expires when the recogniser is destroyed: a callback may destroy it.
    std::weak_ptr<char> life() const { return _life; }

private:
    std::vector<int> _entered;
    std::shared_ptr<char> _life = std::make_shared<char>();
};

} // namespace vexo
