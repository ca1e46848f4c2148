#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>

namespace vexo {

// Which view a tile belongs to: the grid or the strip of selected items.
enum class PickerViewKind { grid, strip };

// Where a picked tile is, for the flight into what opens next: its rectangle in window
// coordinates, its corner radius and a copy of the picture it shows.
class PickerFlightSource {
public:
    virtual ~PickerFlightSource() = default;
    virtual QRectF globalRect() const = 0;
    virtual double radius() const = 0;
    // A new copy of the picture now painted in the tile; null when it shows none.
    virtual std::shared_ptr<const QImage> snapshot() const = 0;
};

// The flight sources of the tiles on screen, one per asset and view.
class PickerSourceRegistry {
public:
    void add(const QString& assetId, PickerViewKind kind, PickerFlightSource* source);
    // Removes the entry only when it is this very source: a newer tile of the asset stays.
    void remove(const QString& assetId, PickerViewKind kind, PickerFlightSource* source);
    PickerFlightSource* sourceFor(const QString& assetId, PickerViewKind kind) const;
    void clear() { _sources.clear(); }

private:
    static QString keyOf(const QString& assetId, PickerViewKind kind);

    QHash<QString, PickerFlightSource*> _sources;
};

} // namespace vexo
