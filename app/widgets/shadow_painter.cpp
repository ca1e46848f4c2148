/*
 * Renders each box shadow once into a tinted, blurred image and then reuses it from a cache.
 * paintShadows walks the shadows, asks shadowImage for the picture that fits the shape, size,
 * shadow and pixel ratio, and draws it shifted by the shadow's offset. The cache is one static
 * without a lock, so painting must stay on a single thread.
 */
#include "app/widgets/shadow_painter.h"

#include "app/widgets/alpha_blur.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// A blur radius in logical pixels as the standard deviation of its Gaussian.
double sigmaOf(double blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

struct ShadowImage {
    QImage image; // in the shadow's colour
    double margin = 0;
};

// The offset is left out because it moves the image without changing it; colour and pixel ratio
// are in because both are baked into the pixels.
QString cacheKey(const OutlineShape& shape, const QSizeF& size, const BoxShadow& shadow,
                 double dpr) {
    double parameter = 0;
    if (const auto* rounded = std::get_if<RoundedRectBorder>(&shape)) {
        parameter = rounded->radius;
    } else if (const auto* circle = std::get_if<InsetCircleBorder>(&shape)) {
        parameter = circle->inset;
    }
    return QStringLiteral("%1:%2:%3x%4:%5:%6:%7:%8")
        .arg(shape.index())
        .arg(parameter)
        .arg(size.width())
        .arg(size.height())
        .arg(shadow.blurRadius)
        .arg(shadow.spreadRadius)
        .arg(dpr)
        .arg(shadow.color.rgba());
}

// The cache owns the result, and a later insert may evict it, so use the pointer before asking for
// another shadow.
const ShadowImage* shadowImage(const OutlineShape& shape, const QSizeF& size,
                               const BoxShadow& shadow, double dpr) {
    static QCache<QString, ShadowImage> cache(256);
    const QString key = cacheKey(shape, size, shadow, dpr);
    if (const ShadowImage* found = cache.object(key)) {
        return found;
    }
    auto made = std::make_unique<ShadowImage>();
    const double sigma = sigmaOf(shadow.blurRadius);
    // Three sigmas hold nearly all of the blur. A blur radius of 10 gives sigma 6.27, so the
    // margin is 19 + 1 = 20 without spread.
    made->margin = std::ceil(sigma * 3) + std::max(0.0, shadow.spreadRadius) + 1;
    const QSizeF full(size.width() + 2 * made->margin, size.height() + 2 * made->margin);
    QImage image(std::max(1, static_cast<int>(std::ceil(full.width() * dpr))),
                 std::max(1, static_cast<int>(std::ceil(full.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        const QRectF body(QPointF(made->margin, made->margin), size);
        const double spread = shadow.spreadRadius;
        painter.fillPath(ringPath(shape, body, spread), Qt::black);
    }
    // The image is in device pixels, hence sigma times dpr. Only coverage matters so far; SourceIn
    // below swaps the black for the shadow's colour and keeps the blurred alpha.
    blurAlpha(image, sigma * dpr);
    {
        QPainter tint(&image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), shadow.color);
    }
    // Set last: with the ratio already on the image, QPainter would scale by it on top of the
    // explicit scale above.
    image.setDevicePixelRatio(dpr);
    made->image = std::move(image);
    const ShadowImage* result = made.get();
    cache.insert(key, made.release());
    return result;
}

} // namespace

void paintShadows(QPainter& painter, const OutlineShape& shape, const QRectF& rect,
                  const Shadows& shadows) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const BoxShadow& shadow : shadows) {
        if (shadow.color.alpha() == 0) {
            continue;
        }
        const ShadowImage* image = shadowImage(shape, rect.size(), shadow, dpr);
        if (!image) {
            continue;
        }
        const QPointF topLeft =
            rect.topLeft() + shadow.offset - QPointF(image->margin, image->margin);
        painter.drawImage(topLeft, image->image);
    }
}

} // namespace tovik
