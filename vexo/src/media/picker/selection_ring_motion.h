#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vexo {

// How a tile's selection ring shows in one frame.
struct RingLook {
    // The whole ring's scale about its centre and its opacity: below 1 while it pops in.
    double scale = 1;
    double opacity = 1;
    // From the unselected fill (0) to the brand fill of a selected ring (1).
    double fill = 0;
    // The position shown in the centre (none: the empty centre) and how far it has come in
    // (its opacity and scale); the position it replaces and how much of it is left.
    std::optional<int> number;
    double numberShown = 1;
    std::optional<int> leaving;
    double leavingShown = 0;
};

// The selection rings' motion, one ring per tile: the first time a ring of an asset shows while
// the picker is up it pops in (grows from a fifth, overshooting a little, while it fades in);
// a selection fills it with the brand colour and a deselection empties it again, and its number
// switches by fading and scaling, so that a renumbering animates too.
class SelectionRingMotion {
public:
    static constexpr std::chrono::milliseconds kPopIn{500};
    static constexpr std::chrono::milliseconds kFill{250};
    static constexpr std::chrono::milliseconds kNumber{200};

    // `seen` holds the assets whose ring has popped in already; `repaint` runs on every frame
    // of a ring's motion.
    SelectionRingMotion(QSet<QString>& seen, std::function<void()> repaint);
    ~SelectionRingMotion();

    // The ring of the tile `tile` (one per asset and view) of `assetId`, painted now at
    // `position` (none: not selected); a change of position since its last paint starts its
    // motion.
    RingLook paint(const QString& tile, const QString& assetId, std::optional<int> position);
    // The look that tile's ring last had, unchanged; none before it was painted.
    std::optional<RingLook> shown(const QString& tile) const;

private:
    struct Ring;

    RingLook lookOf(const Ring& ring) const;

    QSet<QString>& _seen;
    std::function<void()> _repaint;
    std::unordered_map<QString, std::unique_ptr<Ring>> _rings;
};

} // namespace vexo
