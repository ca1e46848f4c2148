/*
 * Keeps a binary indexed tree beside the plain values, so a prefix sum or a single change visits
 * only a logarithmic number of nodes.
 */
#include "app/models/stream/stream_sums.h"

namespace tovik {

namespace {
std::size_t streamSumsLowBit(std::size_t i) {
    return i & (~i + 1);
}
} // namespace

void StreamSums::clear() {
    _values.clear();
    _tree.assign(1, 0.0);
}

void StreamSums::assign(std::vector<double> values) {
    _values = std::move(values);
    _tree.assign(_values.size() + 1, 0.0);
    for (std::size_t i = 1; i <= _values.size(); ++i) {
        _tree[i] += _values[i - 1];
        // A node is complete when the loop reaches it, so handing its sum to one parent builds the
        // tree in linear time.
        const std::size_t parent = i + streamSumsLowBit(i);
        if (parent <= _values.size()) {
            _tree[parent] += _tree[i];
        }
    }
}

void StreamSums::push(double value) {
    _values.push_back(value);
    const std::size_t n = _values.size();
    // The new node covers the last lowbit(n) values: for n = 6 that is the new value plus
    // prefix(5) - prefix(4).
    _tree.push_back(value + prefix(n - 1) - prefix(n - streamSumsLowBit(n)));
}

void StreamSums::set(std::size_t index, double value) {
    const double delta = value - _values[index];
    if (delta == 0.0) {
        return;
    }
    _values[index] = value;
    for (std::size_t i = index + 1; i < _tree.size(); i += streamSumsLowBit(i)) {
        _tree[i] += delta;
    }
}

double StreamSums::prefix(std::size_t count) const {
    double sum = 0.0;
    for (std::size_t i = count; i > 0; i -= streamSumsLowBit(i)) {
        sum += _tree[i];
    }
    return sum;
}

} // namespace tovik
