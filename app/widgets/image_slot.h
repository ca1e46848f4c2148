#pragma once

#include "app/widgets/image_cache.h"
#include "vexo/src/async/weak.h"

#include <QImage>
#include <qcoro/qcorotask.h>

#include <functional>

class QPainter;

namespace tovik {

// What a component shows of one provider: the picture once it arrived, nothing before and on
// failure. Keeps the last picture while a new provider loads, so that pictures swap without a
// blank frame. `onChange` runs whenever the picture changes.
class ImageSlot : public vexo::HasWeak {
public:
    explicit ImageSlot(std::function<void()> onChange, ImageCache& cache = imageCache());

    void setProvider(ImageProviderPtr provider);
    const ImageProviderPtr& provider() const { return _provider; }
    const QImage& image() const { return _image; }
    bool failed() const { return _failed; }

private:
    QCoro::Task<void> load(ImageProviderPtr provider);

    std::function<void()> _onChange;
    ImageCache& _cache;
    ImageProviderPtr _provider;
    QImage _image;
    bool _failed = false;
};

// Paints `image` so that it covers `box` (centred, cut at the sides that overflow).
void paintCovering(QPainter& painter, const QImage& image, const QRectF& box);

} // namespace tovik
