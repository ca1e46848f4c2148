/*
 * Scales 32-bit frames to a box and turns them by quarter turns, keeping its tables and buffers
 * between frames. fit() decides whether the last image, the frame itself or a new rendering is the
 * answer, and calls prepare() when the geometry or format changed. For a rendering, blendRow()
 * pulls source rows through scaledRow(), which scales them across into a ring, and mixes them
 * down. Upright and half-turned rows go straight into the image, while sideways ones pass through
 * a block that store() turns.
 */
#include "vexo/src/video/frame_fitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexo {

namespace {

// Weights are in 256ths.
constexpr int kUnit = 256;
// Rows finished together before they are turned into the image, so that a turned write fills a
// run of neighbouring pixels.
constexpr int kBlockRows = 8;

// The two pixels' average, channel by channel.
inline std::uint32_t averageOf(std::uint32_t a, std::uint32_t b) {
    // Shared bits plus half of the differing ones, which avoids a carry out of the channel. The
    // mask clears each channel's lowest bit so the shift cannot push it into the neighbour. It
    // rounds down: 5 and 8 give 0 + (12 >> 1) = 6.
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// `a` and `b` weighted 256 - `w` and `w`, channel by channel: two channels at a time, each in
// sixteen bits, which a product of at most 255 × 256 never overflows.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = kUnit - w;
    // The added 128 per channel rounds to nearest, and 255 × 256 + 128 = 65408 still fits in
    // sixteen bits.
    const std::uint32_t rb =
        (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    // These two channels were shifted down before the product, so the result already stands in
    // their own bytes and needs no shift back.
    const std::uint32_t ag =
        (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// Linear interpolation from `from` samples to `to`, sample centres aligned: the first of the two
// neighbours of each output and the weight of the second.
void linearTaps(int from, int to, std::vector<int>& first, std::vector<std::uint16_t>& weight) {
    first.resize(static_cast<std::size_t>(to));
    weight.resize(static_cast<std::size_t>(to));
    const double ratio = double(from) / to;
    for (int i = 0; i < to; ++i) {
        // Going from 4 samples to 8, output 1 lies at 1.5 × 0.5 - 0.5 = 0.25, which gives
        // neighbour 0 and weight 64. Output 7 is clamped to 3; its first neighbour is held at 2 so
        // that a second one exists, and that one gets the full 256.
        const double p = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(from - 1));
        const int x0 = std::min(static_cast<int>(p), std::max(0, from - 2));
        first[static_cast<std::size_t>(i)] = x0;
        weight[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(std::clamp(std::lround((p - x0) * kUnit), 0L, long(kUnit)));
    }
}

} // namespace

void FrameFitter::prepare(QSize source, int quarterTurns, QSize box) {
    _source = source;
    _turns = quarterTurns;
    _box = box;
    _unturned = quarterTurns % 2 == 1 ? box.transposed() : box;
    const int uw = _unturned.width();
    const int uh = _unturned.height();

    // Across: halve while at least twice as wide as wanted, then interpolate what is left.
    _halvings = 0;
    int width = source.width();
    // Going from 1920 to 400 halves twice, to 480, and leaves the rest to interpolation. The loop
    // ends only for a positive target width, which fit() ensures by turning empty boxes away.
    while (width >= 2 * uw) {
        width /= 2;
        ++_halvings;
    }
    linearTaps(width, uw, _columnFirst, _columnWeight);
    // Two scratch rows, each long enough for the first halving, so that scaleRow() can read one
    // while it writes the other.
    _halved.assign(static_cast<std::size_t>(source.width() / 2 + 1) * 2, 0);

    // Down: each output row averages the source rows it covers when shrinking, else the two
    // nearest rows interpolated.
    _rowTaps.clear();
    _weights.clear();
    const int from = source.height();
    if (from > uh) {
        const double ratio = double(from) / uh;
        for (int y = 0; y < uh; ++y) {
            // Shrinking 5 rows to 2 gives a ratio of 2.5. Output row 0 covers 0 to 2.5, so rows 0,
            // 1 and 2 overlap by 1, 1 and 0.5 and weigh 102, 102 and 51. That adds up to 255, and
            // the first row is raised to 103.
            const double top = y * ratio;
            const double bottom = (y + 1) * ratio;
            Taps taps;
            taps.first = std::min(from - 1, static_cast<int>(top));
            // At least one row is taken and none past the last, even if floating-point error moves
            // an edge.
            const int end = std::clamp(static_cast<int>(std::ceil(bottom)), taps.first + 1, from);
            taps.count = end - taps.first;
            taps.offset = static_cast<int>(_weights.size());
            int sum = 0;
            std::size_t largest = _weights.size();
            std::uint16_t largestWeight = 0;
            for (int j = taps.first; j < end; ++j) {
                const double overlap = std::min(bottom, j + 1.0) - std::max(top, double(j));
                const auto w = static_cast<std::uint16_t>(std::lround(overlap / ratio * kUnit));
                if (w > largestWeight) {
                    largest = _weights.size();
                    largestWeight = w;
                }
                _weights.push_back(w);
                sum += w;
            }
            // Rounding leaves the sum a little off 256: the largest share absorbs it.
            _weights[largest] = static_cast<std::uint16_t>(_weights[largest] + kUnit - sum);
            _rowTaps.push_back(taps);
        }
    } else {
        std::vector<int> first;
        std::vector<std::uint16_t> weight;
        linearTaps(from, uh, first, weight);
        for (int y = 0; y < uh; ++y) {
            const auto i = static_cast<std::size_t>(y);
            // linearTaps() keeps the first neighbour at from - 2 or below, so the second row
            // exists whenever there are two source rows. A single source row is repeated with full
            // weight.
            Taps taps{first[i], from > 1 ? 2 : 1, static_cast<int>(_weights.size())};
            if (taps.count == 1) {
                _weights.push_back(kUnit);
            } else {
                _weights.push_back(static_cast<std::uint16_t>(kUnit - weight[i]));
                _weights.push_back(weight[i]);
            }
            _rowTaps.push_back(taps);
        }
    }
    int widest = 1;
    for (const Taps& taps : _rowTaps) {
        widest = std::max(widest, taps.count);
    }
    // Enough rows scaled across for the widest output row and the one after it.
    _ringRows = widest + 1;
    _columns.assign(static_cast<std::size_t>(_ringRows) * static_cast<std::size_t>(uw), 0);
    _sums.assign(static_cast<std::size_t>(uw) * 4, 0);
    _block.assign(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(uw), 0);
    // Uses _format, which fit() must therefore set before it calls prepare().
    _image = QImage(box, _format);
}

void FrameFitter::scaleRow(const std::uint32_t* source, std::uint32_t* out) {
    const std::uint32_t* row = source;
    int width = _source.width();
    const std::size_t half = _halved.size() / 2;
    for (int h = 0; h < _halvings; ++h) {
        // Alternating between the two scratch rows keeps the input of a halving intact while its
        // output is written.
        std::uint32_t* target = _halved.data() + (h % 2) * half;
        const int halfWidth = width / 2;
        for (int i = 0; i < halfWidth; ++i) {
            target[i] = averageOf(row[2 * i], row[2 * i + 1]);
        }
        row = target;
        width = halfWidth;
    }
    const int last = width - 1;
    const int uw = _unturned.width();
    for (int i = 0; i < uw; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int x0 = _columnFirst[at];
        // The second index is clamped because a row one pixel wide has no right neighbour.
        out[i] = mix(row[x0], row[std::min(x0 + 1, last)], _columnWeight[at]);
    }
}

const std::uint8_t* FrameFitter::scaledRow(const QImage& frame, int y) {
    const auto uw = static_cast<std::size_t>(_unturned.width());
    // Rows are scaled in ascending order up to the one asked for. The pointer returned stays good
    // only until the ring comes round to its slot, so callers must not go back further than the
    // ring holds.
    while (_scaledRows <= y) {
        scaleRow(reinterpret_cast<const std::uint32_t*>(frame.constScanLine(_scaledRows)),
                 _columns.data() + static_cast<std::size_t>(_scaledRows % _ringRows) * uw);
        ++_scaledRows;
    }
    return reinterpret_cast<const std::uint8_t*>(_columns.data() +
                                                 static_cast<std::size_t>(y % _ringRows) * uw);
}

void FrameFitter::blendRow(const QImage& frame, int y, std::uint32_t* out) {
    const Taps& taps = _rowTaps[static_cast<std::size_t>(y)];
    const std::size_t bytes = static_cast<std::size_t>(_unturned.width()) * 4;
    auto* target = reinterpret_cast<std::uint8_t*>(out);
    const std::uint16_t* weights = _weights.data() + taps.offset;
    if (taps.count == 1) {
        // A lone row carries the whole weight of 256, so copying it gives the same result as
        // blending.
        std::memcpy(target, scaledRow(frame, taps.first), bytes);
        return;
    }
    if (taps.count == 2) {
        // Both pointers are used together: the ring has at least three slots here, so fetching the
        // second row cannot overwrite the first.
        const std::uint8_t* a = scaledRow(frame, taps.first);
        const std::uint8_t* b = scaledRow(frame, taps.first + 1);
        const unsigned wa = weights[0];
        const unsigned wb = weights[1];
        for (std::size_t k = 0; k < bytes; ++k) {
            target[k] = static_cast<std::uint8_t>((a[k] * wa + b[k] * wb + 128) >> 8);
        }
        return;
    }
    // Sixteen bits are enough because the weights add up to exactly 256: the largest sum is 255 ×
    // 256 = 65280. The first row assigns instead of adding, which clears what the previous output
    // row left behind.
    std::uint16_t* sums = _sums.data();
    const std::uint8_t* first = scaledRow(frame, taps.first);
    for (std::size_t k = 0; k < bytes; ++k) {
        sums[k] = static_cast<std::uint16_t>(first[k] * weights[0]);
    }
    for (int t = 1; t < taps.count; ++t) {
        const std::uint8_t* row = scaledRow(frame, taps.first + t);
        const std::uint16_t w = weights[t];
        for (std::size_t k = 0; k < bytes; ++k) {
            sums[k] = static_cast<std::uint16_t>(sums[k] + row[k] * w);
        }
    }
    for (std::size_t k = 0; k < bytes; ++k) {
        target[k] = static_cast<std::uint8_t>((sums[k] + 128) >> 8);
    }
}

void FrameFitter::store(int firstRow, int rows) {
    const int uw = _unturned.width();
    const int uh = _unturned.height();
    const std::uint32_t* block = _block.data();
    // The unturned width is the image's height here, so each image line collects one pixel from
    // every finished row.
    for (int y = 0; y < uw; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(_image.scanLine(y));
        if (_turns == 1) {
            // Clockwise: the rows of the unturned frame become columns from the right.
            for (int k = 0; k < rows; ++k) {
                // With uh at 100 and firstRow at 8, the eight rows of a block fill columns 91 down
                // to 84.
                line[uh - 1 - (firstRow + k)] = block[static_cast<std::size_t>(k * uw + y)];
            }
        } else {
            // Counter-clockwise: columns from the left, read from each row's end.
            for (int k = 0; k < rows; ++k) {
                line[firstRow + k] = block[static_cast<std::size_t>(k * uw + (uw - 1 - y))];
            }
        }
    }
}

const QImage& FrameFitter::fit(const QImage& frame, int quarterTurns, QSize box) {
    // Brings negative and large turns into 0 to 3; -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (frame.isNull() || box.isEmpty() || frame.depth() != 32) {
        _image = QImage();
        // Forgets the last frame, so the next usable one is rendered anew.
        _frameKey = 0;
        return _image;
    }
    // Qt gives an image a new cache key when its pixels are modified, so an equal key with equal
    // geometry means the kept image is still right.
    if (frame.cacheKey() == _frameKey && turns == _turns && box == _box &&
        frame.format() == _format) {
        return _image;
    }
    _frameKey = frame.cacheKey();
    if (turns == 0 && frame.size() == box) {
        // Shown as it is: the frame itself, with no copy.
        _turns = -1;
        _image = frame;
        return _image;
    }
    if (frame.size() != _source || turns != _turns || box != _box || frame.format() != _format ||
        _image.size() != box) {
        _format = frame.format();
        prepare(frame.size(), turns, box);
    }
    // The ring still holds the previous frame's rows; starting at zero makes scaledRow() fill it
    // from this one.
    _scaledRows = 0;
    const int uh = _unturned.height();
    if (turns % 2 == 0) {
        // A half turn is written from the bottom line up and each line is then reversed, so no
        // second buffer is needed.
        for (int y = 0; y < uh; ++y) {
            auto* line =
                reinterpret_cast<std::uint32_t*>(_image.scanLine(turns == 0 ? y : uh - 1 - y));
            blendRow(frame, y, line);
            if (turns == 2) {
                std::reverse(line, line + _unturned.width());
            }
        }
        return _image;
    }
    for (int first = 0; first < uh; first += kBlockRows) {
        // The last block may be shorter: 100 rows make twelve blocks of 8 and one of 4.
        const int rows = std::min(kBlockRows, uh - first);
        for (int k = 0; k < rows; ++k) {
            blendRow(frame, first + k,
                     _block.data() +
                         static_cast<std::size_t>(k) * static_cast<std::size_t>(_unturned.width()));
        }
        store(first, rows);
    }
    return _image;
}

} // namespace vexo
