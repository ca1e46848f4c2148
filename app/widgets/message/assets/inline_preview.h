#pragma once

#include "app/models/assets/media_tile_state.h"
#include "app/widgets/image_providers.h"
#include "app/widgets/image_slot.h"

#include <QByteArray>
#include <QImage>

#include <functional>

class QPainter;

namespace tovik {

// A Gaussian blur of `image` with clamped edges (pixels beyond a side repeat the side), so that a
// blurred picture stays opaque up to its border. `sigma` in the image's pixels; 0 returns it.
QImage gaussianBlurClamped(const QImage& image, double sigma);

// Draws the `source` part of `image` enlarged onto `target` as if blurred there with `sigma`
// (target pixels): the picture is blurred at its own size by sigma over the enlargement, then
// drawn smoothly scaled, which matches a blur of the enlarged picture at a fraction of the cost.
// Keeps the last blurred picture, since a preview is drawn many times at one enlargement.
class BlurredPreviewPainter {
public:
    void paint(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
               double sigma);

private:
    qint64 _imageKey = 0;
    double _sourceSigma = -1;
    QImage _blurred;
};

// The tiny picture that travels inside a photo or video message, decoded once per distinct bytes
// through the image cache (every view of equal bytes shares one decoded picture) and drawn with
// `fit` into a box: blurred by twice its enlargement when enlarged, sharp otherwise. Draws
// nothing until the picture is decoded, or when the bytes cannot be decoded.
class InlinePreviewPainter {
public:
    // `onChange` runs when the decoded picture arrives or changes.
    explicit InlinePreviewPainter(std::function<void()> onChange, ImageCache& cache = imageCache());

    // Equal bytes keep the picture shown or on its way; new bytes keep the old picture until
    // the new one is decoded.
    void setBytes(const QByteArray& bytes);
    const QImage& image() const { return _slot.image(); }
    bool failed() const { return _slot.failed(); }

    // The placement for `box`, as drawn (none before the picture is decoded).
    std::optional<PreviewPlacement> placement(QSizeF box, PreviewFit fit) const;
    void paint(QPainter& painter, const QRectF& box, PreviewFit fit);

private:
    ImageSlot _slot;
    BlurredPreviewPainter _blur;
};

} // namespace tovik
