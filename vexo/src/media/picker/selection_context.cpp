/*
 * Keeps the picked assets in order and notifies listeners after the list has changed, so they read
 * the new state.
 */
#include "vexo/src/media/picker/selection_context.h"

#include <algorithm>

namespace vexo {

bool SelectionContext::toggle(const XAsset& asset) {
    const auto found = std::find_if(_items.begin(), _items.end(),
                                    [&](const XAsset& item) { return item.id == asset.id; });
    if (found != _items.end()) {
        _items.erase(found);
    } else if (size() >= _max) {
        // Reached only for an asset not yet picked, so a full selection can still shrink.
        return false;
    } else {
        _items.push_back(asset);
    }
    notifyListeners();
    return true;
}

std::optional<int> SelectionContext::indexOf(const QString& assetId) const {
    for (int index = 0; index < size(); ++index) {
        if (_items[std::size_t(index)].id == assetId) {
            return index + 1;
        }
    }
    return std::nullopt;
}

} // namespace vexo
