#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/gallery/x_gallery.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vexo {

// One tile of the selected strip as it shows in one frame.
struct StripTile {
    XAsset asset;
    // How much of the tile shows, from nothing (0) to all of it (1): its share of its full width
    // and its opacity.
    double shown = 1;
    // Its asset was let go: it shrinks away and takes no taps.
    bool leaving = false;
};

// The selected strip's tiles following the selection: the tile of a newly chosen asset grows
// from nothing while it fades in, the tile of an asset let go shrinks to nothing while it fades
// out, and the others close up, over 300 ms each. The selection only appends and removes, so the
// tiles never reorder.
class StripTilesMotion {
public:
    static constexpr std::chrono::milliseconds kDuration{300};

    // At rest on `items`; `repaint` runs on every frame of a tile's motion.
    StripTilesMotion(const std::vector<XAsset>& items, std::function<void()> repaint);
    ~StripTilesMotion();
    StripTilesMotion(const StripTilesMotion&) = delete;
    StripTilesMotion& operator=(const StripTilesMotion&) = delete;

    // Follows the selection now holding `items`, in order.
    void follow(const std::vector<XAsset>& items);
    // Every tile on the strip, leaving ones included, from the first.
    std::vector<StripTile> tiles() const;
    bool resting() const;

private:
    struct Tile {
        XAsset asset;
        bool leaving = false;
        std::unique_ptr<AnimationController> shown;
    };

    void add(const XAsset& asset, std::size_t before);
    void letGo(AnimationController* shown);

    std::function<void()> _repaint;
    std::vector<Tile> _tiles;
};

} // namespace vexo
