/*
 * Animates each tile's selection ring from the positions handed to paint(). The first paint of a
 * tile creates its ring at rest, apart from the pop-in; later paints compare positions and start
 * the fill and number motions. Their listeners ask for a repaint, and lookOf() turns the current
 * values into a RingLook.
 */
#include "vexo/src/media/picker/selection_ring_motion.h"

#include "vexo/src/anim/named_curves.h"

namespace vexo {

struct SelectionRingMotion::Ring {
    std::optional<int> position;
    std::optional<int> leaving;
    AnimationController popIn{kPopIn};
    AnimationController fill{kFill};
    // Starts finished, so a ring first painted as selected shows its number at once.
    AnimationController number{kNumber, 1.0};
};

SelectionRingMotion::SelectionRingMotion(QSet<QString>& seen, std::function<void()> repaint)
    : _seen(seen), _repaint(std::move(repaint)) {}

SelectionRingMotion::~SelectionRingMotion() = default;

RingLook SelectionRingMotion::paint(const QString& tile, const QString& assetId,
                                    std::optional<int> position) {
    std::unique_ptr<Ring>& ring = _rings[tile];
    if (!ring) {
        ring = std::make_unique<Ring>();
        ring->position = position;
        // Set before the listeners are attached, so the starting value asks for no repaint.
        ring->fill.setValue(position ? 1.0 : 0.0);
        for (AnimationController* motion : {&ring->popIn, &ring->fill, &ring->number}) {
            motion->addListener([this] { _repaint(); });
        }
        if (_seen.contains(assetId)) {
            ring->popIn.setValue(1.0);
        } else {
            // Recorded when the pop-in starts, so another tile of the same asset does not repeat
            // it.
            _seen.insert(assetId);
            ring->popIn.forward();
        }
        return lookOf(*ring);
    }
    if (ring->position != position) {
        // A renumbering, say from 3 to 2, leaves the fill alone and switches only the number.
        if (ring->position.has_value() != position.has_value()) {
            ring->fill.animateTo(position ? 1.0 : 0.0, kFill, Curves::easeOutCubic);
        }
        ring->leaving = ring->position;
        ring->position = position;
        ring->number.setValue(0.0);
        ring->number.forward();
    }
    return lookOf(*ring);
}

std::optional<RingLook> SelectionRingMotion::shown(const QString& tile) const {
    const auto found = _rings.find(tile);
    if (found == _rings.end()) {
        return std::nullopt;
    }
    return lookOf(*found->second);
}

RingLook SelectionRingMotion::lookOf(const Ring& ring) const {
    RingLook look;
    const double popIn = ring.popIn.value();
    // Grows from 0.2 to 1, passing 1 briefly on the way.
    look.scale = 0.2 + 0.8 * Curves::easeOutBack(popIn);
    look.opacity = popIn;
    look.fill = ring.fill.value();
    look.number = ring.position;
    look.numberShown = ring.number.value();
    if (look.numberShown < 1) {
        look.leaving = ring.leaving;
        look.leavingShown = 1 - look.numberShown;
    }
    return look;
}

} // namespace vexo
