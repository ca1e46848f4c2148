#include "vexo/src/media/editors/text_entity_images.h"

#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/text_entity_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vexo {

namespace {

bool sameLabel(const TextEntity& a, const TextEntity& b) {
    return a.id == b.id && a.text == b.text && a.style == b.style && a.align == b.align &&
           a.colour == b.colour && a.size == b.size && a.position.x() == b.position.x() &&
           a.position.y() == b.position.y() && a.rotation == b.rotation && a.scale == b.scale &&
           a.width == b.width;
}

// A device transform split into whole pixels of offset and what is left: two transforms that
// differ only in the whole pixels paint the same image, moved.
struct Placement {
    QTransform rest;
    QPoint offset;

    explicit Placement(const QTransform& device) {
        const double x = std::floor(device.dx());
        const double y = std::floor(device.dy());
        rest = QTransform(device.m11(), device.m12(), device.m13(), device.m21(), device.m22(),
                          device.m23(), device.dx() - x, device.dy() - y, device.m33());
        offset = QPoint(static_cast<int>(x), static_cast<int>(y));
    }
};

} // namespace

// One label's image. `reach` (all of the label on the device) and `area` (the part of it painted,
// on the device) are kept without the placement's whole-pixel offset.
struct TextEntityImages::Entry {
    TextEntity entity;
    QSizeF imageSize;
    QString family;
    QPainter::RenderHints hints;
    QTransform placement;
    QRect reach;
    QRect area;
    QImage image;
    std::unique_ptr<TextEntityLayout> layout;

    bool matches(const TextEntity& other, QSizeF otherImageSize, const QString& otherFamily,
                 QPainter::RenderHints otherHints, const Placement& where,
                 const QRect& deviceArea) const {
        if (!sameLabel(entity, other) || imageSize != otherImageSize || family != otherFamily ||
            hints != otherHints || placement != where.rest) {
            return false;
        }
        // The same part of the label must lie on the device: where it is cut, the shadow's
        // blur fades differently.
        return (reach.translated(where.offset) & deviceArea) == area.translated(where.offset);
    }

    static Entry paint(const QPainter& target, const TextEntity& entity, QSizeF imageSize,
                       const QString& family, const Placement& where) {
        Entry entry{entity,
                    imageSize,
                    family,
                    target.renderHints(),
                    where.rest,
                    {},
                    {},
                    {},
                    std::make_unique<TextEntityLayout>(entity, imageSize)};
        TextEntityLayout& layout = *entry.layout;
        const QTransform device = target.deviceTransform();
        const QRect reach = (textEntityTransform(entity, layout.size()) * device)
                                .mapRect(layout.paintedBounds())
                                .toAlignedRect();
        const QRect area = reach & PaintLayer::deviceArea(target);
        entry.reach = reach.translated(-where.offset);
        entry.area = area.translated(-where.offset);
        if (area.isEmpty()) {
            return entry;
        }
        entry.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        entry.image.fill(Qt::transparent);
        {
            QPainter canvas(&entry.image);
            canvas.setRenderHints(entry.hints);
            canvas.setTransform(device * QTransform::fromTranslate(-area.left(), -area.top()));
            paintTextEntityLayout(canvas, entity, layout, &TextEntityLayout::paintUnderText);
        }
        return entry;
    }
};

TextEntityImages::TextEntityImages() = default;
TextEntityImages::~TextEntityImages() = default;

void TextEntityImages::paint(QPainter& painter, const std::vector<const TextEntity*>& entities,
                             QSizeF imageSize) {
    // A layer composited at reduced opacity, or blended another way, is not what painting its
    // pieces one by one gives.
    if (painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !painter.deviceTransform().isAffine()) {
        _entries.clear();
        for (const TextEntity* entity : entities) {
            paintTextEntity(painter, *entity, imageSize);
        }
        return;
    }
    const QString family = labelFont(1).family();
    const Placement where(painter.deviceTransform());
    const QRect deviceArea = PaintLayer::deviceArea(painter);
    std::vector<Entry> kept;
    kept.reserve(entities.size());
    for (const TextEntity* entity : entities) {
        const auto old = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) {
            return e.matches(*entity, imageSize, family, painter.renderHints(), where, deviceArea);
        });
        if (old != _entries.end()) {
            kept.push_back(std::move(*old));
            _entries.erase(old);
        } else {
            kept.push_back(Entry::paint(painter, *entity, imageSize, family, where));
        }
        Entry& entry = kept.back();
        if (!entry.image.isNull()) {
            PaintLayer::composite(painter, entry.image, entry.area.topLeft() + where.offset);
            paintTextEntityLayout(painter, *entity, *entry.layout, &TextEntityLayout::paintText);
        }
    }
    _entries = std::move(kept);
}

} // namespace vexo
