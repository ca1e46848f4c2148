#pragma once

#include "vexo/src/media/picker/picker_sources.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <utility>

class QWidget;

namespace vexo {

struct XAsset;

// The flight sources of the tiles a view paints: each frame registers the tiles it painted with
// the model's registry, and a tile left unpainted loses its source when the frame ends.
class PickerTileSources {
public:
    PickerTileSources(QWidget& view, PickerSourceRegistry& registry);
    ~PickerTileSources();
    PickerTileSources(const PickerTileSources&) = delete;
    PickerTileSources& operator=(const PickerTileSources&) = delete;

    // The tile of `asset` in `kind`'s view was painted at `rect` (view coordinates) with `image`.
    void painted(const XAsset& asset, PickerViewKind kind, const QRectF& rect, const QImage& image);
    // Ends a frame: the sources of the tiles it did not paint go.
    void dropUnpainted();

private:
    class TileSource;
    using Key = std::pair<PickerViewKind, QString>;

    QWidget& _view;
    PickerSourceRegistry& _registry;
    std::map<Key, std::unique_ptr<TileSource>> _sources;
    std::set<Key> _painted;
};

} // namespace vexo
