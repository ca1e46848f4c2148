#include "app/widgets/alpha_blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tovik {
namespace {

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

// The loops below walk raw rows: shadows of large dialogs are painted often, and every bounds
// check or call in the inner loop multiplies their cost in unoptimised builds. Each output sums
// its taps in kernel order, so the result does not depend on how the loops are arranged.

void blurRows(const float* from, float* to, int w, int h, const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const float* taps = kernel.data();
    std::vector<float> padded(static_cast<std::size_t>(w + 2 * radius), 0.0f);
    float* row = padded.data();
    for (int y = 0; y < h; ++y) {
        std::copy_n(from + static_cast<std::ptrdiff_t>(y) * w, w, row + radius);
        float* out = to + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float* window = row + x;
            float sum = 0;
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                sum += taps[k] * window[k];
            }
            out[x] = sum;
        }
    }
}

void blurColumns(const float* from, float* to, int w, int h, const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const float* taps = kernel.data();
    for (int y = 0; y < h; ++y) {
        float* out = to + static_cast<std::ptrdiff_t>(y) * w;
        std::fill_n(out, w, 0.0f);
        // Rows outside the image add nothing, exactly as zeros would.
        const int first = std::max(-radius, -y);
        const int last = std::min(radius, h - 1 - y);
        for (int k = first; k <= last; ++k) {
            const float weight = taps[k + radius];
            const float* in = from + static_cast<std::ptrdiff_t>(y + k) * w;
            for (int x = 0; x < w; ++x) {
                out[x] += weight * in[x];
            }
        }
    }
}

} // namespace

void blurAlpha(QImage& image, double sigma) {
    if (sigma <= 0) {
        return;
    }
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int w = image.width();
    const int h = image.height();
    std::vector<float> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        float* out = alpha.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            out[x] = static_cast<float>(qAlpha(line[x]));
        }
    }
    std::vector<float> pass(alpha.size());
    blurRows(alpha.data(), pass.data(), w, h, kernel);
    blurColumns(pass.data(), alpha.data(), w, h, kernel);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* in = alpha.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int a = std::clamp(static_cast<int>(std::lround(in[x])), 0, 255);
            line[x] = qRgba(0, 0, 0, a);
        }
    }
}

} // namespace tovik
