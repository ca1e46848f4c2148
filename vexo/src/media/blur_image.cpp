#include "vexo/src/media/blur_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VEXO_BLUR_SSE2 1
#endif
#if defined(VEXO_BLUR_SSE2) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VEXO_BLUR_CLEAR_UPPER 1
#endif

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

#ifdef VEXO_BLUR_CLEAR_UPPER
__attribute__((target("avx"))) void clearUpperHalves() {
    _mm256_zeroupper();
}
#endif

// Code elsewhere in the process (the raster painter's wide-vector routines) can return with the
// upper halves of the vector registers still in use; until they are cleared, every SSE2
// instruction of the passes below waits on them and the blur runs several times slower.
void leaveWideVectorState() {
#ifdef VEXO_BLUR_CLEAR_UPPER
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        clearUpperHalves();
    }
#endif
}

#ifdef VEXO_BLUR_CLEAR_UPPER
bool hasWideIntegerVectors() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

// Adds one row of bytes into the running 16-bit sums, 32 lanes at a time; answers how many
// lanes it covered (the caller finishes the rest).
__attribute__((target("avx2"))) int addRowWide(std::uint16_t* sum, const std::uint8_t* line,
                                               int lanes) {
    int i = 0;
    for (; i + 32 <= lanes; i += 32) {
        for (int half = 0; half < 32; half += 16) {
            auto* sumAt = reinterpret_cast<__m256i*>(sum + i + half);
            const __m256i in = _mm256_cvtepu8_epi16(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + half)));
            _mm256_storeu_si256(sumAt, _mm256_add_epi16(_mm256_loadu_si256(sumAt), in));
        }
    }
    return i;
}

// Writes one output row of means and moves the running sums on by one row, 32 lanes at a time;
// answers how many lanes it covered.
__attribute__((target("avx2"))) int boxRowWide(std::uint16_t* sum, std::uint8_t* target,
                                               const std::uint8_t* add, const std::uint8_t* remove,
                                               int lanes, std::uint16_t reciprocal) {
    const __m256i scale = _mm256_set1_epi16(static_cast<short>(reciprocal));
    int i = 0;
    for (; i + 32 <= lanes; i += 32) {
        auto* sumAt = reinterpret_cast<__m256i*>(sum + i);
        __m256i low = _mm256_loadu_si256(sumAt);
        __m256i high = _mm256_loadu_si256(sumAt + 1);
        // packus works within each 128-bit half; the permute puts the 32 bytes back in order.
        const __m256i means =
            _mm256_packus_epi16(_mm256_mulhi_epu16(low, scale), _mm256_mulhi_epu16(high, scale));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i),
                            _mm256_permute4x64_epi64(means, 0xD8));
        const __m128i* in = reinterpret_cast<const __m128i*>(add + i);
        const __m128i* out = reinterpret_cast<const __m128i*>(remove + i);
        low = _mm256_sub_epi16(_mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm_loadu_si128(in))),
                               _mm256_cvtepu8_epi16(_mm_loadu_si128(out)));
        high =
            _mm256_sub_epi16(_mm256_add_epi16(high, _mm256_cvtepu8_epi16(_mm_loadu_si128(in + 1))),
                             _mm256_cvtepu8_epi16(_mm_loadu_si128(out + 1)));
        _mm256_storeu_si256(sumAt, low);
        _mm256_storeu_si256(sumAt + 1, high);
    }
    return i;
}
#endif

// A block of pixels, 4 bytes each, `stride` bytes from one row to the next.
struct PixelRows {
    std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint8_t* row(int y) const { return data + y * stride; }
};

// The buffers one blur needs, kept for the calls that follow on the same thread: the passes run
// every frame of a dismiss drag or a glass panel, and fresh megabyte buffers each time cost
// page faults on every call.
struct BlurBuffers {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    std::vector<std::uint16_t> sums;
    std::vector<std::uint32_t> wideSums;
    std::vector<std::uint8_t> zeros;
    std::vector<std::uint16_t> blended;
    std::vector<int> left;
    std::vector<int> weight;
};

BlurBuffers& blurBuffers() {
    thread_local BlurBuffers buffers;
    return buffers;
}

// Above this many pixels a blur is rare enough that holding its buffers afterwards costs more
// than it saves.
constexpr std::size_t kKeptBufferPixels = std::size_t{1} << 21;

// Swaps rows and columns: the pixel at (x, y) of `in` (width × height) lands at (y, x) of `out`,
// so that a pass along rows can run down columns, where every lane of a row moves in step.
void transposePixels(const PixelRows& in, const PixelRows& out, int width, int height) {
    int y = 0;
#ifdef VEXO_BLUR_SSE2
    for (; y + 4 <= height; y += 4) {
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.row(y) + x * 4));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.row(y + 1) + x * 4));
            const __m128i c =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.row(y + 2) + x * 4));
            const __m128i d =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.row(y + 3) + x * 4));
            const __m128i ab0 = _mm_unpacklo_epi32(a, b);
            const __m128i cd0 = _mm_unpacklo_epi32(c, d);
            const __m128i ab1 = _mm_unpackhi_epi32(a, b);
            const __m128i cd1 = _mm_unpackhi_epi32(c, d);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x) + y * 4),
                             _mm_unpacklo_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x + 1) + y * 4),
                             _mm_unpackhi_epi64(ab0, cd0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x + 2) + y * 4),
                             _mm_unpacklo_epi64(ab1, cd1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.row(x + 3) + y * 4),
                             _mm_unpackhi_epi64(ab1, cd1));
        }
        for (; x < width; ++x) {
            for (int dy = 0; dy < 4; ++dy) {
                std::copy_n(in.row(y + dy) + x * 4, 4, out.row(x) + (y + dy) * 4);
            }
        }
    }
#endif
    for (; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy_n(in.row(y) + x * 4, 4, out.row(x) + y * 4);
        }
    }
}

// One box pass down every column at once, a row at a time, so memory is read in order. Each
// lane's running sum starts half a box high, so that scaling by the rounded-up reciprocal of the
// box width and dropping the fraction rounds the mean to nearest.
void blurBoxColumns(const PixelRows& in, const PixelRows& out, int width, int height, int radius,
                    BlurEdge edge, BlurBuffers& buffers) {
    const int lanes = width * 4;
    const int box = 2 * radius + 1;
    if (buffers.zeros.size() < static_cast<std::size_t>(lanes)) {
        buffers.zeros.assign(static_cast<std::size_t>(lanes), 0);
    }
    const std::uint8_t* zeros = buffers.zeros.data();
    auto row = [&](int y) -> const std::uint8_t* {
        if (y < 0) {
            return edge == BlurEdge::clamp ? in.row(0) : zeros;
        }
        if (y >= height) {
            return edge == BlurEdge::clamp ? in.row(height - 1) : zeros;
        }
        return in.row(y);
    };

    if (box * 255 + box / 2 > 0xffff) {
        // Boxes this wide only come from deviations far beyond any screen's; plain 32-bit sums.
        std::vector<std::uint32_t>& sums = buffers.wideSums;
        sums.assign(static_cast<std::size_t>(lanes), static_cast<std::uint32_t>(box / 2));
        for (int y = -radius; y <= radius; ++y) {
            const std::uint8_t* line = row(y);
            for (int i = 0; i < lanes; ++i) {
                sums[i] += line[i];
            }
        }
        const auto divisor = static_cast<std::uint32_t>(box);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* target = out.row(y);
            const std::uint8_t* add = row(y + radius + 1);
            const std::uint8_t* remove = row(y - radius);
            for (int i = 0; i < lanes; ++i) {
                target[i] = static_cast<std::uint8_t>(std::min(sums[i] / divisor, 255u));
                sums[i] = sums[i] + add[i] - remove[i];
            }
        }
        return;
    }

    const auto reciprocal = static_cast<std::uint16_t>((0x10000 + box - 1) / box);
    std::vector<std::uint16_t>& sums = buffers.sums;
    sums.assign(static_cast<std::size_t>(lanes), static_cast<std::uint16_t>(box / 2));
    std::uint16_t* sum = sums.data();
#ifdef VEXO_BLUR_CLEAR_UPPER
    const bool wide = hasWideIntegerVectors();
#endif
#ifdef VEXO_BLUR_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i scale = _mm_set1_epi16(static_cast<short>(reciprocal));
#endif
    for (int y = -radius; y <= radius; ++y) {
        const std::uint8_t* line = row(y);
        int i = 0;
#ifdef VEXO_BLUR_CLEAR_UPPER
        if (wide) {
            i = addRowWide(sum, line, lanes);
        }
#endif
#ifdef VEXO_BLUR_SSE2
        for (; i + 16 <= lanes; i += 16) {
            auto* sumAt = reinterpret_cast<__m128i*>(sum + i);
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            _mm_storeu_si128(sumAt,
                             _mm_add_epi16(_mm_loadu_si128(sumAt), _mm_unpacklo_epi8(in, zero)));
            _mm_storeu_si128(
                sumAt + 1, _mm_add_epi16(_mm_loadu_si128(sumAt + 1), _mm_unpackhi_epi8(in, zero)));
        }
#endif
        for (; i < lanes; ++i) {
            sum[i] = static_cast<std::uint16_t>(sum[i] + line[i]);
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = out.row(y);
        const std::uint8_t* add = row(y + radius + 1);
        const std::uint8_t* remove = row(y - radius);
        int i = 0;
#ifdef VEXO_BLUR_CLEAR_UPPER
        if (wide) {
            i = boxRowWide(sum, target, add, remove, lanes, reciprocal);
        }
#endif
#ifdef VEXO_BLUR_SSE2
        for (; i + 16 <= lanes; i += 16) {
            auto* sumAt = reinterpret_cast<__m128i*>(sum + i);
            __m128i low = _mm_loadu_si128(sumAt);
            __m128i high = _mm_loadu_si128(sumAt + 1);
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(target + i),
                _mm_packus_epi16(_mm_mulhi_epu16(low, scale), _mm_mulhi_epu16(high, scale)));
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
            const __m128i outgoing = _mm_loadu_si128(reinterpret_cast<const __m128i*>(remove + i));
            low = _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(in, zero)),
                                _mm_unpacklo_epi8(outgoing, zero));
            high = _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(in, zero)),
                                 _mm_unpackhi_epi8(outgoing, zero));
            _mm_storeu_si128(sumAt, low);
            _mm_storeu_si128(sumAt + 1, high);
        }
#endif
        for (; i < lanes; ++i) {
            const std::uint32_t mean = (static_cast<std::uint32_t>(sum[i]) * reciprocal) >> 16;
            target[i] = static_cast<std::uint8_t>(std::min(mean, 255u));
            sum[i] = static_cast<std::uint16_t>(sum[i] + add[i] - remove[i]);
        }
    }
}

// Three box passes along rows, then three down columns (the boxes commute, so only rounding
// tells the order apart). The row passes run down the columns of a transposed copy.
QImage blurBoxPasses(const QImage& image, double sigma, BlurEdge edge) {
    std::vector<int> radii;
    for (const int width : blurBoxWidths(sigma)) {
        if (width > 1) {
            radii.push_back((width - 1) / 2);
        }
    }
    if (radii.empty()) {
        return image;
    }
    const int width = image.width();
    const int height = image.height();
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    BlurBuffers once;
    BlurBuffers& buffers = pixels > kKeptBufferPixels ? once : blurBuffers();
    if (buffers.first.size() < pixels) {
        buffers.first.resize(pixels);
        buffers.second.resize(pixels);
    }
    auto* first = reinterpret_cast<std::uint8_t*>(buffers.first.data());
    auto* second = reinterpret_cast<std::uint8_t*>(buffers.second.data());
    const std::ptrdiff_t across = std::ptrdiff_t{width} * 4;
    const std::ptrdiff_t down = std::ptrdiff_t{height} * 4;

    // Along rows: columns of the transposed copy, `height` lanes of pixels, `width` deep.
    PixelRows current{first, down};
    PixelRows spare{second, down};
    transposePixels({const_cast<std::uint8_t*>(image.constBits()), image.bytesPerLine()}, current,
                    width, height);
    for (const int radius : radii) {
        blurBoxColumns(current, spare, height, width, radius, edge, buffers);
        std::swap(current, spare);
    }
    spare.stride = across;
    transposePixels(current, spare, height, width);
    current = spare;
    spare = {current.data == first ? second : first, across};

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (std::size_t pass = 0; pass < radii.size(); ++pass) {
        const PixelRows target =
            pass + 1 == radii.size() ? PixelRows{result.bits(), result.bytesPerLine()} : spare;
        blurBoxColumns(current, target, width, height, radii[pass], edge, buffers);
        spare = current;
        current = target;
    }
    return result;
}

// Averages each 4×4 block into one pixel (a partial block at the edges averages what it has).
QImage blurQuarterScale(const QImage& image) {
    const int width = (image.width() + 3) / 4;
    const int height = (image.height() + 3) / 4;
    QImage small(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = small.scanLine(y);
        const int rows = std::min(4, image.height() - y * 4);
        int x = 0;
#ifdef VEXO_BLUR_SSE2
        if (rows == 4) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i half = _mm_set1_epi16(8);
            const std::array<const std::uint8_t*, 4> lines = {
                image.constScanLine(y * 4), image.constScanLine(y * 4 + 1),
                image.constScanLine(y * 4 + 2), image.constScanLine(y * 4 + 3)};
            for (; x + 1 < width || (x < width && image.width() % 4 == 0); ++x) {
                __m128i low = zero;
                __m128i high = zero;
                for (const std::uint8_t* line : lines) {
                    const __m128i block =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x * 16));
                    low = _mm_add_epi16(low, _mm_unpacklo_epi8(block, zero));
                    high = _mm_add_epi16(high, _mm_unpackhi_epi8(block, zero));
                }
                __m128i sum = _mm_add_epi16(low, high);
                sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
                sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 4);
                const auto packed =
                    static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
                std::copy_n(reinterpret_cast<const std::uint8_t*>(&packed), 4, target + x * 4);
            }
        }
#endif
        for (; x < width; ++x) {
            const int columns = std::min(4, image.width() - x * 4);
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < rows; ++dy) {
                const std::uint8_t* source = image.constScanLine(y * 4 + dy) + x * 16;
                for (int dx = 0; dx < columns * 4; ++dx) {
                    sum[dx & 3] += source[dx];
                }
            }
            const auto count = static_cast<std::uint32_t>(rows * columns);
            for (int c = 0; c < 4; ++c) {
                target[x * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            }
        }
    }
    return small;
}

// Where output pixel `i` of `count` samples the quarter-size line of `smallCount`: bilinear
// interpolation between the block centres, as the left sample and the weight of the next one in
// eighths (the centres fall on whole eighths, so 16-bit sums hold both weightings exactly).
struct ScaleSample {
    int left;
    int weight;
};

ScaleSample fourfoldSample(int i, int smallCount) {
    const int position = std::clamp(((i * 2 + 1) * 256) / 8 - 128, 0, (smallCount - 1) * 256);
    const int left = std::min(position >> 8, smallCount - 1);
    return {left, left + 1 < smallCount ? (position & 255) >> 5 : 0};
}

// Scales a quarter-size image back to `width` × `height` by bilinear interpolation between the
// block centres.
QImage blurFourfoldScale(const QImage& small, int width, int height) {
    QImage large(width, height, QImage::Format_ARGB32_Premultiplied);
    const int smallWidth = small.width();
    const int smallHeight = small.height();
    BlurBuffers& buffers = blurBuffers();
    buffers.left.resize(static_cast<std::size_t>(width));
    buffers.weight.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const ScaleSample sample = fourfoldSample(x, smallWidth);
        buffers.left[x] = sample.left;
        buffers.weight[x] = sample.weight;
    }
    buffers.blended.resize(static_cast<std::size_t>(smallWidth) * 4);
    std::uint16_t* blended = buffers.blended.data();
    // Every fourth column from the second on starts a run of four whose samples follow the
    // same pattern: the two left of them weigh 5/8 and 7/8 towards the next, the two right 1/8
    // and 3/8.
    const int patternEnd = std::min(smallWidth - 2, width / 4 - 1);
    for (int y = 0; y < height; ++y) {
        const ScaleSample vertical = fourfoldSample(y, smallHeight);
        const std::uint8_t* upper = small.constScanLine(vertical.left);
        const std::uint8_t* lower =
            small.constScanLine(std::min(vertical.left + 1, smallHeight - 1));
        const auto down = static_cast<std::uint16_t>(vertical.weight);
        int i = 0;
#ifdef VEXO_BLUR_SSE2
        const __m128i zero = _mm_setzero_si128();
        const __m128i upperWeight = _mm_set1_epi16(static_cast<short>(8 - down));
        const __m128i lowerWeight = _mm_set1_epi16(static_cast<short>(down));
        for (; i + 16 <= smallWidth * 4; i += 16) {
            const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
            const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(blended + i),
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(above, zero), upperWeight),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(below, zero), lowerWeight)));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(blended + i + 8),
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(above, zero), upperWeight),
                              _mm_mullo_epi16(_mm_unpackhi_epi8(below, zero), lowerWeight)));
        }
#endif
        for (; i < smallWidth * 4; ++i) {
            blended[i] = static_cast<std::uint16_t>(upper[i] * (8 - down) + lower[i] * down);
        }
        std::uint8_t* target = large.scanLine(y);
        auto blend = [&](int x) {
            const std::uint16_t* a = blended + buffers.left[x] * 4;
            const int right = buffers.weight[x];
            const std::uint16_t* b = right != 0 ? a + 4 : a;
            for (int c = 0; c < 4; ++c) {
                target[x * 4 + c] =
                    static_cast<std::uint8_t>((a[c] * (8 - right) + b[c] * right + 32) >> 6);
            }
        };
        int x = 0;
#ifdef VEXO_BLUR_SSE2
        if (patternEnd >= 1) {
            for (; x < 4; ++x) {
                blend(x);
            }
            const __m128i firstLeft = _mm_setr_epi16(3, 3, 3, 3, 1, 1, 1, 1);
            const __m128i firstRight = _mm_setr_epi16(5, 5, 5, 5, 7, 7, 7, 7);
            const __m128i secondLeft = _mm_setr_epi16(7, 7, 7, 7, 5, 5, 5, 5);
            const __m128i secondRight = _mm_setr_epi16(1, 1, 1, 1, 3, 3, 3, 3);
            const __m128i half = _mm_set1_epi16(32);
            for (int k = 1; k <= patternEnd; ++k, x += 4) {
                const __m128i before =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blended + (k - 1) * 4));
                const __m128i here =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blended + k * 4));
                const __m128i after =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(blended + (k + 1) * 4));
                const __m128i beforeTwice = _mm_unpacklo_epi64(before, before);
                const __m128i hereTwice = _mm_unpacklo_epi64(here, here);
                const __m128i afterTwice = _mm_unpacklo_epi64(after, after);
                const __m128i firstPair =
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(beforeTwice, firstLeft),
                                                _mm_mullo_epi16(hereTwice, firstRight)),
                                  half);
                const __m128i secondPair =
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(hereTwice, secondLeft),
                                                _mm_mullo_epi16(afterTwice, secondRight)),
                                  half);
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(target + x * 4),
                    _mm_packus_epi16(_mm_srli_epi16(firstPair, 6), _mm_srli_epi16(secondPair, 6)));
            }
        }
#endif
        for (; x < width; ++x) {
            blend(x);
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
    leaveWideVectorState();
    if (sigma > kQuarterScaleAbove) {
        const QImage blurred = blurBoxPasses(blurQuarterScale(source), sigma / 4.0, edge);
        QImage result = blurFourfoldScale(blurred, source.width(), source.height());
        result.setDevicePixelRatio(source.devicePixelRatio());
        return result;
    }
    QImage result = blurBoxPasses(source, sigma, edge);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

} // namespace vexo
