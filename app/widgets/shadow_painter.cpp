#include "app/widgets/shadow_painter.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovik {
namespace {

// A blur radius in logical pixels as the standard deviation of its Gaussian.
double sigmaOf(double blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

std::vector<float> gaussianKernel(double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + radius)] = static_cast<float>(weight);
        sum += weight;
    }
    for (auto& weight : kernel) {
        weight = static_cast<float>(weight / sum);
    }
    return kernel;
}

// Blurs the alpha of a premultiplied single-colour image in place, in two passes.
void blurAlpha(QImage& image, double sigma) {
    if (sigma <= 0) {
        return;
    }
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const int w = image.width();
    const int h = image.height();
    std::vector<float> alpha(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[static_cast<std::size_t>(y * w + x)] = static_cast<float>(qAlpha(line[x]));
        }
    }
    std::vector<float> pass(alpha.size());
    auto at = [&](const std::vector<float>& from, int x, int y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f
                                                    : from[static_cast<std::size_t>(y * w + x)];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += kernel[static_cast<std::size_t>(k + radius)] * at(alpha, x + k, y);
            }
            pass[static_cast<std::size_t>(y * w + x)] = sum;
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += kernel[static_cast<std::size_t>(k + radius)] * at(pass, x, y + k);
            }
            const int a = std::clamp(static_cast<int>(std::lround(sum)), 0, 255);
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

struct ShadowImage {
    QImage image; // in the shadow's colour
    double margin = 0;
};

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

const ShadowImage* shadowImage(const OutlineShape& shape, const QSizeF& size,
                               const BoxShadow& shadow, double dpr) {
    static QCache<QString, ShadowImage> cache(256);
    const QString key = cacheKey(shape, size, shadow, dpr);
    if (const ShadowImage* found = cache.object(key)) {
        return found;
    }
    auto made = std::make_unique<ShadowImage>();
    const double sigma = sigmaOf(shadow.blurRadius);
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
    blurAlpha(image, sigma * dpr);
    {
        QPainter tint(&image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), shadow.color);
    }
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
