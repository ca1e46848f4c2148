/*
 * Keeps one flight source for each tile a view paints and mirrors it in the shared registry.
 * painted() creates or refreshes a source and marks its key for the frame; dropUnpainted() removes
 * the unmarked sources and clears the marks, so it belongs after the frame's last painted(). The
 * registry points into _sources and must outlive this object.
 */
#include "vexo/src/media/picker/picker_tile_sources.h"

#include "vexo/src/gallery/x_gallery.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

// A painted tile as the compose page's flight sees it.
class PickerTileSources::TileSource final : public PickerFlightSource {
public:
    TileSource(QWidget& view, double radius) : _view(&view), _radius(radius) {}

    void update(const QRectF& rect, const QImage& image) {
        _rect = rect;
        _image = image;
    }
    QRectF globalRect() const override {
        if (!_view) {
            return {};
        }
        // The corner is rounded to whole pixels for mapTo(), while the size keeps its fraction.
        return QRectF(_view->mapTo(_view->window(), _rect.topLeft().toPoint()), _rect.size());
    }
    double radius() const override { return _radius; }
    std::shared_ptr<const QImage> snapshot() const override {
        // copy() duplicates the pixels, so the snapshot shares nothing with the tile's image.
        return _image.isNull() ? nullptr : std::make_shared<const QImage>(_image.copy());
    }

private:
    QPointer<QWidget> _view;
    double _radius;
    QRectF _rect;
    QImage _image;
};

PickerTileSources::PickerTileSources(QWidget& view, PickerSourceRegistry& registry)
    : _view(view), _registry(registry) {}

PickerTileSources::~PickerTileSources() {
    // Deregisters before the map frees the sources, or the registry would keep dangling pointers.
    for (const auto& [key, source] : _sources) {
        _registry.remove(key.second, key.first, source.get());
    }
}

void PickerTileSources::painted(const XAsset& asset, PickerViewKind kind, const QRectF& rect,
                                const QImage& image) {
    const Key key(kind, asset.id);
    auto& source = _sources[key];
    if (!source) {
        source = std::make_unique<TileSource>(_view, kind == PickerViewKind::strip ? 8 : 0);
        _registry.add(asset.id, kind, source.get());
    }
    source->update(rect, image);
    _painted.insert(key);
}

void PickerTileSources::dropUnpainted() {
    for (auto it = _sources.begin(); it != _sources.end();) {
        if (_painted.count(it->first)) {
            ++it;
            continue;
        }
        _registry.remove(it->first.second, it->first.first, it->second.get());
        it = _sources.erase(it);
    }
    _painted.clear();
}

} // namespace vexo
