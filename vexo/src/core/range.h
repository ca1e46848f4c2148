#pragma once

#include <cmath>

namespace vexo {

// A mutable interval of doubles.
struct Range {
    double start = 0;
    double end = 0;

    // Whether [a, b] touches or spans the range; comparisons with NaN count as false.
    bool intersects(double a, double b) const {
        return (start <= a && a <= end) || (start <= b && b <= end) || (a < start && b > end);
    }
    Range& inflate(double d) {
        start -= d;
        end += d;
        return *this;
    }
    Range& shift(double d) {
        start += d;
        end += d;
        return *this;
    }
};

// `value` clamped to [low, high] (NaN counts as above high), as a fraction of the way from low
// to high.
inline double remap(double value, double low, double high) {
    const double clamped = std::isnan(value) ? high
                           : value < low     ? low
                           : value > high    ? high
                                             : value;
    return (clamped - low) / (high - low);
}

} // namespace vexo
