/*
 * Keeps values in a vector beside a hash index from key to vector position, which gives quick
 * lookup and plain ordered iteration. Each change has to keep the two in step: an index entry must
 * name the position of the value added under its key. Keys are computed only on adding, so a
 * value's key must not change while it is stored.
 */
#pragma once

#include "vexo/src/core/collections.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vexo {

// Values in order of first insertion, found by a key computed from each value. Adding a value
// whose key is known replaces the old value in its place.
template <typename K, typename V, typename Hash = std::hash<K>> class AutoMap {
public:
    using KeyOf = std::function<K(const V&)>;
    using const_iterator = typename std::vector<V>::const_iterator;

    explicit AutoMap(KeyOf keyOf) : _keyOf(std::move(keyOf)) {}

    void add(V value) {
        // The key is computed before the value is moved from.
        K key = _keyOf(value);
        if (auto it = _index.find(key); it != _index.end()) {
            _values[it->second] = std::move(value);
            return;
        }
        // The size before push_back is the position the new value will take.
        _index.emplace(std::move(key), _values.size());
        _values.push_back(std::move(value));
    }

    // Throws ConcurrentModificationError when `values` changes length during the scan.
    void addAll(const std::vector<V>& values) {
        // The length is checked after each add, so the next index is read only while it is still
        // in range. Values added before a throw stay in the map.
        const std::size_t length = values.size();
        for (std::size_t i = 0; i < length; ++i) {
            add(values[i]);
            if (values.size() != length) {
                throw ConcurrentModificationError();
            }
        }
    }

    // Takes linear time, since later values move down one place and their positions must follow.
    // With a, b, c at 0, 1, 2, removing b erases position 1 and changes c from 2 to 1.
    std::optional<V> remove(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) {
            return std::nullopt;
        }
        const std::size_t position = it->second;
        _index.erase(it);
        V removed = std::move(_values[position]);
        _values.erase(_values.begin() + static_cast<std::ptrdiff_t>(position));
        for (auto& [k, p] : _index) {
            if (p > position) {
                --p;
            }
        }
        return removed;
    }

    // The value under `key`, or null.
    const V* find(const K& key) const {
        // The pointer refers into the vector: adding a new key, removing or clearing may
        // invalidate it.
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &_values[it->second];
    }
    bool containsKey(const K& key) const { return _index.contains(key); }

    void clear() {
        _values.clear();
        _index.clear();
    }

    std::size_t length() const { return _values.size(); }
    bool isEmpty() const { return _values.empty(); }
    const std::vector<V>& values() const { return _values; }
    const_iterator begin() const { return _values.begin(); }
    const_iterator end() const { return _values.end(); }

private:
    KeyOf _keyOf;
    std::vector<V> _values;
    std::unordered_map<K, std::size_t, Hash> _index;
};

} // namespace vexo
