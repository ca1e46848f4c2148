#include "vexo/src/media/blur_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vexo {

namespace {

constexpr double kQuarterScaleAbove = 8.0;

// Odd widths of three boxes whose passes together come closest to a Gaussian of `sigma`.
std::array<int, 3> blurBoxWidths(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i) {
        widths[i] = i < lowerCount ? lower : upper;
    }
    return widths;
}

// One box pass along a line of `count` pixels (4 bytes each), `stride` bytes apart.
void blurBoxLine(const std::uint8_t* in, std::uint8_t* out, int count, int stride, int radius,
                 BlurEdge edge) {
    const std::uint32_t reciprocal = (1u << 16) / static_cast<std::uint32_t>(2 * radius + 1);
    std::uint32_t sum[4] = {0, 0, 0, 0};
    auto at = [&](int i, int c) -> std::uint32_t {
        if (i < 0) {
            return edge == BlurEdge::clamp ? in[c] : 0;
        }
        if (i >= count) {
            return edge == BlurEdge::clamp ? in[(count - 1) * stride + c] : 0;
        }
        return in[i * stride + c];
    };
    for (int i = -radius; i <= radius; ++i) {
        for (int c = 0; c < 4; ++c) {
            sum[c] += at(i, c);
        }
    }
    for (int i = 0; i < count; ++i) {
        std::uint8_t* target = out + i * stride;
        for (int c = 0; c < 4; ++c) {
            target[c] = static_cast<std::uint8_t>((sum[c] * reciprocal + (1u << 15)) >> 16);
        }
        const int incoming = i + radius + 1;
        const int outgoing = i - radius;
        if (incoming < count && outgoing >= 0) {
            const std::uint8_t* add = in + incoming * stride;
            const std::uint8_t* remove = in + outgoing * stride;
            for (int c = 0; c < 4; ++c) {
                sum[c] += add[c];
                sum[c] -= remove[c];
            }
        } else {
            for (int c = 0; c < 4; ++c) {
                sum[c] += at(incoming, c);
                sum[c] -= at(outgoing, c);
            }
        }
    }
}

// One box pass down every column at once, a row at a time, so memory is read in order.
void blurBoxColumns(const QImage& in, QImage& out, int radius, BlurEdge edge,
                    std::vector<std::uint32_t>& sums) {
    const int width = in.width();
    const int height = in.height();
    const int lanes = width * 4;
    const std::uint32_t reciprocal = (1u << 16) / static_cast<std::uint32_t>(2 * radius + 1);
    sums.assign(lanes, 0);
    auto row = [&](int y) -> const std::uint8_t* {
        if (y < 0) {
            return edge == BlurEdge::clamp ? in.constScanLine(0) : nullptr;
        }
        if (y >= height) {
            return edge == BlurEdge::clamp ? in.constScanLine(height - 1) : nullptr;
        }
        return in.constScanLine(y);
    };
    for (int y = -radius; y <= radius; ++y) {
        if (const std::uint8_t* line = row(y)) {
            for (int i = 0; i < lanes; ++i) {
                sums[i] += line[i];
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = out.scanLine(y);
        for (int i = 0; i < lanes; ++i) {
            target[i] = static_cast<std::uint8_t>((sums[i] * reciprocal + (1u << 15)) >> 16);
        }
        const std::uint8_t* add = row(y + radius + 1);
        const std::uint8_t* remove = row(y - radius);
        if (add != nullptr) {
            for (int i = 0; i < lanes; ++i) {
                sums[i] += add[i];
            }
        }
        if (remove != nullptr) {
            for (int i = 0; i < lanes; ++i) {
                sums[i] -= remove[i];
            }
        }
    }
}

QImage blurBoxPasses(QImage image, double sigma, BlurEdge edge) {
    const std::array<int, 3> widths = blurBoxWidths(sigma);
    QImage scratch(image.size(), image.format());
    std::vector<std::uint32_t> sums;
    for (const int width : widths) {
        const int radius = (width - 1) / 2;
        if (radius == 0) {
            continue;
        }
        for (int y = 0; y < image.height(); ++y) {
            blurBoxLine(image.constScanLine(y), scratch.scanLine(y), image.width(), 4, radius,
                        edge);
        }
        blurBoxColumns(scratch, image, radius, edge, sums);
    }
    return image;
}

// Averages each 4×4 block into one pixel (a partial block at the edges averages what it has).
QImage blurQuarterScale(const QImage& image) {
    const int width = (image.width() + 3) / 4;
    const int height = (image.height() + 3) / 4;
    QImage small(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = small.scanLine(y);
        const int rows = std::min(4, image.height() - y * 4);
        for (int x = 0; x < width; ++x) {
            const int columns = std::min(4, image.width() - x * 4);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < rows; ++dy) {
                const std::uint8_t* source = image.constScanLine(y * 4 + dy) + x * 16;
                for (int dx = 0; dx < columns * 4; ++dx) {
                    sum[dx & 3] += source[dx];
                }
            }
            const std::uint32_t count = static_cast<std::uint32_t>(rows * columns);
            for (int c = 0; c < 4; ++c) {
                target[x * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
    return small;
}

// Scales a quarter-size image back to `width` × `height` by bilinear interpolation between the
// block centres.
QImage blurFourfoldScale(const QImage& small, int width, int height) {
    QImage large(width, height, QImage::Format_ARGB32_Premultiplied);
    const int smallWidth = small.width();
    const int smallHeight = small.height();
    // Source positions in 1/256 of a small pixel for each column, as the left sample and weight.
    std::vector<int> left(width);
    std::vector<int> weight(width);
    for (int x = 0; x < width; ++x) {
        const int position = std::clamp(((x * 2 + 1) * 256) / 8 - 128, 0, (smallWidth - 1) * 256);
        left[x] = std::min(position >> 8, smallWidth - 1);
        weight[x] = left[x] + 1 < smallWidth ? position & 255 : 0;
    }
    std::vector<std::uint32_t> blended(static_cast<std::size_t>(smallWidth) * 4);
    for (int y = 0; y < height; ++y) {
        const int position = std::clamp(((y * 2 + 1) * 256) / 8 - 128, 0, (smallHeight - 1) * 256);
        const int top = std::min(position >> 8, smallHeight - 1);
        const int bottom = std::min(top + 1, smallHeight - 1);
        const std::uint32_t down = static_cast<std::uint32_t>(position & 255);
        const std::uint8_t* upper = small.constScanLine(top);
        const std::uint8_t* lower = small.constScanLine(bottom);
        for (int i = 0; i < smallWidth * 4; ++i) {
            blended[i] = upper[i] * (256 - down) + lower[i] * down;
        }
        std::uint8_t* target = large.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t* a = &blended[static_cast<std::size_t>(left[x]) * 4];
            const std::uint32_t* b = weight[x] != 0 ? a + 4 : a;
            const std::uint32_t right = static_cast<std::uint32_t>(weight[x]);
            for (int c = 0; c < 4; ++c) {
                target[x * 4 + c] = static_cast<std::uint8_t>(
                    (a[c] * (256 - right) + b[c] * right + (1u << 15)) >> 16);
            }
        }
    }
    return large;
}

} // namespace

QImage blurImage(const QImage& image, double sigma, BlurEdge edge) {
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(sigma > 0) || source.isNull()) {
        return source;
    }
    if (sigma > kQuarterScaleAbove) {
        const QImage blurred = blurBoxPasses(blurQuarterScale(source), sigma / 4.0, edge);
        QImage result = blurFourfoldScale(blurred, source.width(), source.height());
        result.setDevicePixelRatio(source.devicePixelRatio());
        return result;
    }
    return blurBoxPasses(std::move(source), sigma, edge);
}

} // namespace vexo
