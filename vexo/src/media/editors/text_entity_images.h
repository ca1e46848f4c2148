#pragma once

#include "vexo/src/media/editors/text_entity.h"

#include <QSizeF>

#include <vector>

class QPainter;

namespace vexo {

// Labels whose pills, shadows and outlines are painted once at the device's resolution and only
// composited after that, for as long as nothing that decides their pixels changes: the label,
// the image size, the font, the painter's hints and how the label falls on the device (scale,
// turn and the offset within a pixel; a pan by whole pixels moves the image along). The text
// itself is drawn over the image from the kept layout each time, so glyphs blend onto the frame
// as they always do. The live draw scene keeps one; the output paints its labels afresh.
// Without full opacity and plain source-over, labels are painted directly.
class TextEntityImages {
public:
    TextEntityImages();
    ~TextEntityImages();
    TextEntityImages(const TextEntityImages&) = delete;
    TextEntityImages& operator=(const TextEntityImages&) = delete;

    // Paints `entities` in order; the images of labels not among them are dropped.
    void paint(QPainter& painter, const std::vector<const TextEntity*>& entities, QSizeF imageSize);

private:
    struct Entry;
    std::vector<Entry> _entries;
};

} // namespace vexo
