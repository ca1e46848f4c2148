/*
 * Blurs small preview pictures and draws them into a box. The blur is split into a pass along rows
 * into an intermediate picture and a pass along columns over that result. InlinePreviewPainter
 * takes the decoded picture from its slot, asks placePreview where it belongs, and either draws it
 * sharp or passes it to BlurredPreviewPainter, which blurs again only when the picture or the
 * effective sigma changes.
 */
#include "app/widgets/message/assets/inline_preview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovik {
namespace {

// The weights reach three sigmas to each side, rounded up: sigma 1.5 gives radius 5 and 11
// weights. Sigma must be above zero, as it is a divisor here; gaussianBlurClamped sees to that.
std::vector<float> inlinePreviewKernel(double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[i + radius] = static_cast<float>(weight);
        sum += weight;
    }
    // Scales the weights to a sum of 1, so that an even area keeps its colour and opacity.
    for (float& weight : kernel) {
        weight = static_cast<float>(weight / sum);
    }
    return kernel;
}

// One pass along rows (`horizontal`) or columns of premultiplied ARGB pixels, clamping at the
// ends. Reads `from`, writes `to`, both `width` × `height`.
void inlinePreviewBlurPass(const QImage& from, QImage& to, const std::vector<float>& kernel,
                           bool horizontal) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const int width = from.width();
    const int height = from.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // Each row or column is first copied into one buffer, so the weighting below is the same for
    // both directions.
    std::vector<QRgb> line(length);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            line[i] = horizontal ? reinterpret_cast<const QRgb*>(from.constScanLine(l))[i]
                                 : reinterpret_cast<const QRgb*>(from.constScanLine(i))[l];
        }
        for (int i = 0; i < length; ++i) {
            float a = 0;
            float r = 0;
            float g = 0;
            float b = 0;
            for (int k = -radius; k <= radius; ++k) {
                // With length 8, i = 1 and k = -3 the index -2 becomes 0, so the edge pixel is
                // repeated.
                const QRgb pixel = line[std::clamp(i + k, 0, length - 1)];
                const float weight = kernel[k + radius];
                a += weight * static_cast<float>(qAlpha(pixel));
                r += weight * static_cast<float>(qRed(pixel));
                g += weight * static_cast<float>(qGreen(pixel));
                b += weight * static_cast<float>(qBlue(pixel));
            }
            const auto channel = [](float value) {
                return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
            };
            const QRgb out = qRgba(channel(r), channel(g), channel(b), channel(a));
            if (horizontal) {
                reinterpret_cast<QRgb*>(to.scanLine(l))[i] = out;
            } else {
                reinterpret_cast<QRgb*>(to.scanLine(i))[l] = out;
            }
        }
    }
}

} // namespace

QImage gaussianBlurClamped(const QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull()) {
        return image;
    }
    // Premultiplied colours keep transparent pixels from bleeding their colour into visible ones,
    // and the 32-bit layout is what the QRgb casts in the passes rely on.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<float> kernel = inlinePreviewKernel(sigma);
    QImage across(source.size(), QImage::Format_ARGB32_Premultiplied);
    // Two passes equal one square kernel at less cost: with radius 5, 22 samples per pixel instead
    // of 121.
    inlinePreviewBlurPass(source, across, kernel, true);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    inlinePreviewBlurPass(across, result, kernel, false);
    return result;
}

void BlurredPreviewPainter::paint(QPainter& painter, const QImage& image, const QRectF& source,
                                  const QRectF& target, double sigma) {
    if (image.isNull() || source.isEmpty() || target.isEmpty()) {
        return;
    }
    // The larger enlargement of the two axes counts. A 32 × 18 source on a 320 × 240 target gives
    // 10 and 13.33, so a sigma of 20 becomes 1.5 in source pixels.
    const double scale =
        std::max(target.width() / source.width(), target.height() / source.height());
    const double sourceSigma = sigma / scale;
    // The cache key changes with the picture's content, and the tolerance ignores rounding
    // differences in sigma.
    if (image.cacheKey() != _imageKey || std::abs(sourceSigma - _sourceSigma) > 1e-6) {
        _blurred = gaussianBlurClamped(image, sourceSigma);
        _imageKey = image.cacheKey();
        _sourceSigma = sourceSigma;
    }
    painter.save();
    // Intersecting keeps the caller's own clip, such as a rounded bubble, in force.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, _blurred, source);
    painter.restore();
}

InlinePreviewPainter::InlinePreviewPainter(std::function<void()> onChange, ImageCache& cache)
    : _slot(std::move(onChange), cache) {}

void InlinePreviewPainter::setBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        _slot.setProvider(nullptr);
        return;
    }
    _slot.setProvider(std::make_shared<const InlineImageProvider>(bytes));
}

std::optional<PreviewPlacement> InlinePreviewPainter::placement(QSizeF box, PreviewFit fit) const {
    if (image().isNull()) {
        return std::nullopt;
    }
    return placePreview(QSizeF(image().size()), box, fit);
}

void InlinePreviewPainter::paint(QPainter& painter, const QRectF& box, PreviewFit fit) {
    const auto placed = placement(box.size(), fit);
    if (!placed || placed->destination.isEmpty()) {
        return;
    }
    // The destination is only a size, so it is centred on the box; the overhang of a larger one is
    // not clipped here on the sharp path.
    QRectF target(QPointF(), placed->destination);
    target.moveCenter(box.center());
    if (placed->blurSigma) {
        _blur.paint(painter, image(), placed->source, target, *placed->blurSigma);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image(), placed->source);
    painter.restore();
}

} // namespace tovik
