#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/gallery/x_gallery.h"

#include <optional>
#include <vector>

namespace vexo {

// The picker's ordered selection: assets in the order they were picked, at most `max`, the same
// asset (by id) at most once. Notifies on every change.
class SelectionContext : public Emitter {
public:
    explicit SelectionContext(int max) : _max(max) {}

    int max() const { return _max; }
    const std::vector<XAsset>& items() const { return _items; }
    bool isEmpty() const { return _items.empty(); }
    int size() const { return int(_items.size()); }

    // Removes the asset when selected (those after it move up), else appends it unless the
    // selection is full. False only for a refused append, which changes nothing and notifies
    // nobody.
    bool toggle(const XAsset& asset);
    // The 1-based place of the asset, or none when it is not selected.
    std::optional<int> indexOf(const QString& assetId) const;

private:
    int _max;
    std::vector<XAsset> _items;
};

} // namespace vexo
