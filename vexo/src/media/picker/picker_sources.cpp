/*
 * Maps an asset and a view to the flight source of its tile through one string key. It holds plain
 * pointers and deletes none, so whoever adds a source must remove it before destroying it.
 */
#include "vexo/src/media/picker/picker_sources.h"

namespace vexo {

QString PickerSourceRegistry::keyOf(const QString& assetId, PickerViewKind kind) {
    // Asset 42 is "g|42" in the grid and "s|42" in the strip.
    return (kind == PickerViewKind::grid ? QStringLiteral("g|") : QStringLiteral("s|")) + assetId;
}

void PickerSourceRegistry::add(const QString& assetId, PickerViewKind kind,
                               PickerFlightSource* source) {
    _sources.insert(keyOf(assetId, kind), source);
}

void PickerSourceRegistry::remove(const QString& assetId, PickerViewKind kind,
                                  PickerFlightSource* source) {
    const QString key = keyOf(assetId, kind);
    if (_sources.value(key) == source) {
        _sources.remove(key);
    }
}

PickerFlightSource* PickerSourceRegistry::sourceFor(const QString& assetId,
                                                    PickerViewKind kind) const {
    return _sources.value(keyOf(assetId, kind));
}

} // namespace vexo
