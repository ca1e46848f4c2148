#include "vexo/src/media/picker/strip_tiles_motion.h"

#include <QSet>

#include <algorithm>

namespace vexo {

StripTilesMotion::StripTilesMotion(const std::vector<XAsset>& items, std::function<void()> repaint)
    : _repaint(std::move(repaint)) {
    for (const XAsset& asset : items) {
        _tiles.push_back({asset, false, std::make_unique<AnimationController>(kDuration, 1.0)});
        _tiles.back().shown->addListener([this] { _repaint(); });
    }
}

StripTilesMotion::~StripTilesMotion() = default;

void StripTilesMotion::follow(const std::vector<XAsset>& items) {
    QSet<QString> chosen;
    for (const XAsset& asset : items) {
        chosen.insert(asset.id);
    }
    QSet<QString> before;
    std::vector<AnimationController*> letGoOf;
    for (const Tile& tile : _tiles) {
        if (!tile.leaving) {
            before.insert(tile.asset.id);
            if (!chosen.contains(tile.asset.id)) {
                letGoOf.push_back(tile.shown.get());
            }
        }
    }
    // Apart from the walk above: a tile that has not shown yet goes at once.
    for (AnimationController* shown : letGoOf) {
        letGo(shown);
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (!before.contains(items[index].id)) {
            add(items[index], index);
        }
    }
}

void StripTilesMotion::add(const XAsset& asset, std::size_t before) {
    // In front of the tile that holds the `before`th chosen item now, or last.
    auto at = _tiles.begin();
    for (std::size_t staying = 0; at != _tiles.end(); ++at) {
        if (!at->leaving && staying++ == before) {
            break;
        }
    }
    at = _tiles.insert(at, {asset, false, std::make_unique<AnimationController>(kDuration, 0.0)});
    at->shown->addListener([this] { _repaint(); });
    at->shown->forward();
}

void StripTilesMotion::letGo(AnimationController* shown) {
    const auto tile = std::find_if(_tiles.begin(), _tiles.end(),
                                   [shown](const Tile& each) { return each.shown.get() == shown; });
    tile->leaving = true;
    // A tile still growing shrinks from where it stands, in its share of the time.
    shown->reverse([this, shown](AnimationEnd end) {
        if (end != AnimationEnd::completed) {
            return;
        }
        const auto gone = std::find_if(_tiles.begin(), _tiles.end(), [shown](const Tile& each) {
            return each.shown.get() == shown;
        });
        if (gone != _tiles.end()) {
            _tiles.erase(gone); // ends the controller inside its own end action, which it allows
            _repaint();
        }
    });
}

std::vector<StripTile> StripTilesMotion::tiles() const {
    std::vector<StripTile> shown;
    shown.reserve(_tiles.size());
    for (const Tile& tile : _tiles) {
        shown.push_back({tile.asset, tile.shown->value(), tile.leaving});
    }
    return shown;
}

bool StripTilesMotion::resting() const {
    return std::none_of(_tiles.begin(), _tiles.end(),
                        [](const Tile& tile) { return tile.shown->isAnimating(); });
}

} // namespace vexo
