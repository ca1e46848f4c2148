/*
 * Follows one provider at a time: a kept picture is shown at once, otherwise a detached load asks
 * the cache and reports through `_onChange`. `paintCovering` draws a picture cropped to fill a
 * box.
 */
#include "app/widgets/image_slot.h"

#include "app/widgets/image_providers.h"
#include "vexo/src/core/detach.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

ImageSlot::ImageSlot(std::function<void()> onChange, ImageCache& cache)
    : _onChange(std::move(onChange)), _cache(cache) {}

// A provider whose picture failed is let through again, which makes setting it once more a retry.
void ImageSlot::setProvider(ImageProviderPtr provider) {
    // The same picture (perhaps still on its way): nothing changes.
    if (provider && _provider && provider->sameImage(*_provider) && !_failed) {
        return;
    }
    _provider = provider;
    _failed = false;
    if (!provider) {
        _image = {};
        _onChange();
        return;
    }
    if (auto kept = _cache.peek(*provider)) {
        _image = *kept;
        _onChange();
        return;
    }
    vexo::detach(load(std::move(provider)));
}

QCoro::Task<void> ImageSlot::load(ImageProviderPtr provider) {
    const auto self = vexo::weak(this);
    QImage image;
    bool failed = false;
    try {
        image = co_await _cache.obtain(provider);
    } catch (...) {
        failed = true;
    }
    // The slot may be gone, or hold another provider, by the time the load ends; a late result
    // must not replace the newer picture.
    if (!self || _provider != provider) {
        co_return;
    }
    _failed = failed;
    // Null after a failure, so the previous picture is dropped.
    _image = image;
    _onChange();
}

void paintCovering(QPainter& painter, const QImage& image, const QRectF& box) {
    if (image.isNull() || box.isEmpty()) {
        return;
    }
    // The larger ratio fills both sides: 400 by 200 into 100 by 100 gives 0.5, so the source is
    // 200 by 200 starting at x 100.
    const double scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, image, source);
    painter.restore();
}

} // namespace tovik
