#include "vexo/src/webp/upright_pixels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VEXO_UPRIGHT_SSE2 1
#endif

namespace vexo {
namespace {

// 64 × 64 pixels: two tiles' rows (source and target) stay in a 32 KiB first-level cache.
constexpr std::uint32_t kUprightTile = 64;

// Where the upright picture's first pixel is stored and how far, in stored pixels, one step to
// the right and one step down in the upright picture move in the stored one.
struct UprightWalk {
    std::int64_t origin = 0;
    std::int64_t right = 1;
    std::int64_t down = 0;
};

UprightWalk uprightWalkFor(std::uint32_t orientation, std::int64_t width, std::int64_t height,
                           std::int64_t rowPixels) {
    const std::int64_t lastRow = (height - 1) * rowPixels;
    switch (orientation) {
    case 1:
        return {width - 1, -1, rowPixels}; // mirrored left to right
    case 2:
        return {lastRow + width - 1, -1, -rowPixels}; // half a turn
    case 3:
        return {lastRow, 1, -rowPixels}; // mirrored top to bottom
    case 4:
        return {0, rowPixels, 1}; // across the main diagonal
    case 5:
        return {lastRow, -rowPixels, 1}; // a quarter turn clockwise
    case 6:
        return {lastRow + width - 1, -rowPixels, -1}; // across the other diagonal
    case 7:
        return {width - 1, rowPixels, -1}; // a quarter turn back
    default:
        return {0, 1, rowPixels};
    }
}

// Part of the upright picture: rows [top, bottom) and columns [left, right).
struct UprightArea {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// Hands `copy` each target row and column of `area` and the index of the stored sample (in
// samples) that belongs there.
template <typename Copy>
void walkUprightArea(const UprightWalk& walk, const UprightArea& area, Copy&& copy) {
    for (std::uint32_t y = area.top; y < area.bottom; ++y) {
        std::int64_t source =
            walk.origin + std::int64_t(y) * walk.down + std::int64_t(area.left) * walk.right;
        for (std::uint32_t x = area.left; x < area.right; ++x, source += walk.right) {
            copy(y, x, source);
        }
    }
}

// Walks the whole upright picture tile by tile.
template <typename Copy>
void walkUpright(std::uint32_t width, std::uint32_t height, std::int64_t rowSamples,
                 std::uint32_t orientation, Copy&& copy) {
    const bool quarterTurn = orientation >= 4 && orientation <= 7;
    const std::uint32_t outWidth = quarterTurn ? height : width;
    const std::uint32_t outHeight = quarterTurn ? width : height;
    const UprightWalk walk = uprightWalkFor(orientation, width, height, rowSamples);
    for (std::uint32_t tileY = 0; tileY < outHeight; tileY += kUprightTile) {
        const std::uint32_t endY = std::min(outHeight, tileY + kUprightTile);
        for (std::uint32_t tileX = 0; tileX < outWidth; tileX += kUprightTile) {
            walkUprightArea(walk, {tileY, endY, tileX, std::min(outWidth, tileX + kUprightTile)},
                            copy);
        }
    }
}

// Where one turn of a plane of samples reads and writes.
struct SamplePlaneTurn {
    const std::uint8_t* samples = nullptr;
    UprightWalk walk;
    SampleRescale rescale;
    std::uint8_t* target = nullptr;
    std::uint32_t targetStride = 0;
};

void rescaleArea(const SamplePlaneTurn& turn, const UprightArea& area) {
    walkUprightArea(turn.walk, area, [&](std::uint32_t y, std::uint32_t x, std::int64_t source) {
        turn.target[std::size_t(y) * turn.targetStride + x] = turn.rescale(turn.samples[source]);
    });
}

#ifdef VEXO_UPRIGHT_SSE2

// The rescale, sixteen samples at a time: the division by 255 is a multiplication by its
// reciprocal (exact for every sum below 65536).
class SampleRescaleLanes {
public:
    explicit SampleRescaleLanes(SampleRescale rescale)
        : _multiplier(_mm_set1_epi16(short(rescale.multiplier)))
        , _offset(_mm_set1_epi16(short(rescale.offset)))
        , _reciprocal(_mm_set1_epi16(short(0x8081))) {}

    __m128i operator()(__m128i samples) const {
        const __m128i zero = _mm_setzero_si128();
        return _mm_packus_epi16(half(_mm_unpacklo_epi8(samples, zero)),
                                half(_mm_unpackhi_epi8(samples, zero)));
    }

private:
    __m128i half(__m128i wide) const {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(wide, _multiplier), _offset);
        return _mm_srli_epi16(_mm_mulhi_epu16(sum, _reciprocal), 7);
    }

    __m128i _multiplier;
    __m128i _offset;
    __m128i _reciprocal;
};

__m128i reversedBytes(__m128i bytes) {
    bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(0, 1, 2, 3));
    bytes = _mm_shufflelo_epi16(bytes, _MM_SHUFFLE(2, 3, 0, 1));
    bytes = _mm_shufflehi_epi16(bytes, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8));
}

// Without a quarter turn every upright row is a stored row, read forwards or backwards.
void rescaleRows(const SamplePlaneTurn& turn, std::uint32_t outWidth, std::uint32_t outHeight) {
    constexpr std::uint32_t kLanes = 16;
    const SampleRescaleLanes lanes(turn.rescale);
    const bool backwards = turn.walk.right < 0;
    const std::uint32_t whole = outWidth / kLanes * kLanes;
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        const std::uint8_t* row =
            turn.samples + turn.walk.origin + std::int64_t(y) * turn.walk.down;
        std::uint8_t* out = turn.target + std::size_t(y) * turn.targetStride;
        for (std::uint32_t x = 0; x < whole; x += kLanes) {
            const std::uint8_t* from = backwards ? row - x - (kLanes - 1) : row + x;
            __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            if (backwards) {
                samples = reversedBytes(samples);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lanes(samples));
        }
    }
    rescaleArea(turn, {0, outHeight, whole, outWidth});
}

// Turns eight by eight samples a quarter: the eight stored runs that become the block's columns
// are read whole and transposed in registers. A run is read from its lowest address, so when
// the upright rows walk a stored row backwards the transposed rows come out last to first.
void turnBlock(const SamplePlaneTurn& turn, const SampleRescaleLanes& lanes, std::uint32_t top,
               std::uint32_t left) {
    const bool backwards = turn.walk.down < 0;
    const std::int64_t first = turn.walk.origin + std::int64_t(left) * turn.walk.right +
                               std::int64_t(backwards ? top + 7 : top) * turn.walk.down;
    __m128i runs[8];
    for (int column = 0; column < 8; ++column) {
        runs[column] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
            turn.samples + first + std::int64_t(column) * turn.walk.right));
    }
    const __m128i pairs[4] = {
        _mm_unpacklo_epi8(runs[0], runs[1]), _mm_unpacklo_epi8(runs[2], runs[3]),
        _mm_unpacklo_epi8(runs[4], runs[5]), _mm_unpacklo_epi8(runs[6], runs[7])};
    const __m128i quads[4] = {
        _mm_unpacklo_epi16(pairs[0], pairs[1]), _mm_unpackhi_epi16(pairs[0], pairs[1]),
        _mm_unpacklo_epi16(pairs[2], pairs[3]), _mm_unpackhi_epi16(pairs[2], pairs[3])};
    // Each holds two transposed rows: the run offsets 0 and 1, 2 and 3, 4 and 5, 6 and 7.
    const __m128i rows[4] = {lanes(_mm_unpacklo_epi32(quads[0], quads[2])),
                             lanes(_mm_unpackhi_epi32(quads[0], quads[2])),
                             lanes(_mm_unpacklo_epi32(quads[1], quads[3])),
                             lanes(_mm_unpackhi_epi32(quads[1], quads[3]))};
    for (std::uint32_t offset = 0; offset < 8; ++offset) {
        const __m128i pair = rows[offset / 2];
        const __m128i row = offset % 2 == 0 ? pair : _mm_unpackhi_epi64(pair, pair);
        const std::uint32_t y = backwards ? top + 7 - offset : top + offset;
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(turn.target + std::size_t(y) * turn.targetStride + left),
            row);
    }
}

void turnQuarter(const SamplePlaneTurn& turn, std::uint32_t outWidth, std::uint32_t outHeight) {
    const SampleRescaleLanes lanes(turn.rescale);
    const std::uint32_t wholeWidth = outWidth / 8 * 8;
    const std::uint32_t wholeHeight = outHeight / 8 * 8;
    for (std::uint32_t top = 0; top < wholeHeight; top += 8) {
        for (std::uint32_t left = 0; left < wholeWidth; left += 8) {
            turnBlock(turn, lanes, top, left);
        }
    }
    rescaleArea(turn, {0, outHeight, wholeWidth, outWidth});
    rescaleArea(turn, {wholeHeight, outHeight, 0, wholeWidth});
}

#endif

} // namespace

std::unique_ptr<std::uint32_t[]> uprightPixels(const std::uint8_t* rgba, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t stride,
                                               std::uint32_t orientation) {
    const bool quarterTurn = orientation >= 4 && orientation <= 7;
    const std::uint32_t outWidth = quarterTurn ? height : width;
    const std::uint32_t outHeight = quarterTurn ? width : height;
    auto upright =
        std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(outWidth) * outHeight);
    // Rows of a picture that arrives from a byte buffer need not be four-byte aligned: every
    // pixel is read with memcpy.
    std::uint32_t* target = upright.get();
    walkUpright(width, height, std::int64_t(stride) / 4, orientation,
                [&](std::uint32_t y, std::uint32_t x, std::int64_t source) {
                    std::memcpy(target + std::size_t(y) * outWidth + x, rgba + source * 4, 4);
                });
    return upright;
}

void uprightSamples(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height,
                    std::uint32_t stride, std::uint32_t orientation, SampleRescale rescale,
                    std::uint8_t* target, std::uint32_t targetStride) {
    const bool quarterTurn = orientation >= 4 && orientation <= 7;
    const std::uint32_t outWidth = quarterTurn ? height : width;
    const std::uint32_t outHeight = quarterTurn ? width : height;
    const SamplePlaneTurn turn{samples, uprightWalkFor(orientation, width, height, stride), rescale,
                               target, targetStride};
#ifdef VEXO_UPRIGHT_SSE2
    if (quarterTurn) {
        turnQuarter(turn, outWidth, outHeight);
    } else {
        rescaleRows(turn, outWidth, outHeight);
    }
#else
    if (quarterTurn) {
        walkUpright(width, height, stride, orientation,
                    [&](std::uint32_t y, std::uint32_t x, std::int64_t source) {
                        target[std::size_t(y) * targetStride + x] = rescale(samples[source]);
                    });
    } else {
        rescaleArea(turn, {0, outHeight, 0, outWidth});
    }
#endif
}

} // namespace vexo
