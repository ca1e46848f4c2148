#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vexo {

// A scan found its list changed in length under it (the callback added or removed elements).
class ConcurrentModificationError : public std::logic_error {
public:
    ConcurrentModificationError() : std::logic_error("Concurrent modification during iteration") {}
};

// Sorts `list` in place by `key`, largest first; equal keys keep their order.
template <typename T, typename Key> void sortByDesc(std::vector<T>& list, Key key) {
    std::stable_sort(list.begin(), list.end(), [&key](const T& a, const T& b) {
        return std::invoke(key, b) < std::invoke(key, a);
    });
}

// The last element that passes `test`, or nothing.
template <typename T, typename Test>
std::optional<T> lastWhereOrNull(const std::vector<T>& list, Test test) {
    const std::size_t length = list.size();
    for (std::size_t i = length; i-- > 0;) {
        const bool passed = std::invoke(test, list[i]);
        if (list.size() != length) {
            throw ConcurrentModificationError();
        }
        if (passed) {
            return list[i];
        }
    }
    return std::nullopt;
}

} // namespace vexo
