#pragma once

#include <cstddef>
#include <vector>

namespace tovik {

// A list of numbers with prefix sums in O(log n): appending, changing one entry and summing the
// first k entries. The stream keeps the space each section takes in two of these, so that any
// section's position and the section at any position are found without walking the stream.
class StreamSums {
public:
    std::size_t size() const { return _values.size(); }
    double value(std::size_t index) const { return _values[index]; }
    double total() const { return prefix(_values.size()); }

    void clear();
    void assign(std::vector<double> values);
    void push(double value);
    void set(std::size_t index, double value);
    // The sum of the first `count` entries.
    double prefix(std::size_t count) const;

private:
    std::vector<double> _values;
    std::vector<double> _tree{0.0}; // one-based: _tree[i] sums (i - lowbit(i), i]
};

} // namespace tovik
