#pragma once

#include "vexo/src/core/collections.h"
#include "vexo/src/core/emitter.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vexo {

// An observable list. Every changing call notifies once, after the change (also when it changed
// nothing, except `remove` of an absent element); a call that fails changes nothing and
// notifies nobody. Reading never notifies; `elements()` gives the list for any other read.
template <typename T> class ListEmitter : public Emitter {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    // Changing operations.

    void add(T element) {
        _elements.push_back(std::move(element));
        notifyListeners();
    }

    template <typename Range> void addAll(const Range& elements) {
        std::vector<T> added(std::begin(elements), std::end(elements)); // may be our own list
        _elements.insert(_elements.end(), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
        notifyListeners();
    }
    void addAll(std::initializer_list<T> elements) { addAll<std::initializer_list<T>>(elements); }

    // Removes the first element equal to `element`; returns whether there was one.
    bool remove(const T& element) {
        auto it = std::find(_elements.begin(), _elements.end(), element);
        if (it == _elements.end()) {
            return false;
        }
        _elements.erase(it);
        notifyListeners();
        return true;
    }

    T removeAt(std::size_t index) {
        checkIndex(index);
        T removed = std::move(_elements[index]);
        _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(index));
        notifyListeners();
        return removed;
    }

    T removeLast() {
        if (_elements.empty()) {
            throw std::out_of_range("removeLast of an empty list");
        }
        T removed = std::move(_elements.back());
        _elements.pop_back();
        notifyListeners();
        return removed;
    }

    template <typename Test> void removeWhere(Test test) {
        std::erase_if(_elements, [&test](const T& e) { return std::invoke(test, e); });
        notifyListeners();
    }

    void clear() {
        _elements.clear();
        notifyListeners();
    }

    // Sorts by `less` (natural order by default).
    template <typename Less = std::less<>> void sort(Less less = Less()) {
        std::sort(_elements.begin(), _elements.end(), less);
        notifyListeners();
    }

    // Overwrites [start, end) with the elements of `source` after skipping `skip` of them.
    template <typename Range>
    void setRange(std::size_t start, std::size_t end, const Range& source, std::size_t skip = 0) {
        if (start > end || end > _elements.size()) {
            throw std::out_of_range("setRange outside the list");
        }
        std::vector<T> replacement;
        replacement.reserve(end - start);
        auto it = std::begin(source);
        const auto last = std::end(source);
        for (std::size_t skipped = 0; skipped < skip && it != last; ++skipped) {
            ++it;
        }
        for (; replacement.size() < end - start && it != last; ++it) {
            replacement.push_back(*it);
        }
        if (replacement.size() < end - start) {
            throw std::out_of_range("setRange: too few elements");
        }
        std::move(replacement.begin(), replacement.end(),
                  _elements.begin() + static_cast<std::ptrdiff_t>(start));
        notifyListeners();
    }

    // Index assignment; notifies even when the new element equals the old one.
    void set(std::size_t index, T element) {
        checkIndex(index);
        _elements[index] = std::move(element);
        notifyListeners();
    }

    // Reading operations.

    const std::vector<T>& elements() const { return _elements; }
    const T& operator[](std::size_t index) const { return elementAt(index); }
    const T& elementAt(std::size_t index) const {
        checkIndex(index);
        return _elements[index];
    }
    std::size_t length() const { return _elements.size(); }
    bool isEmpty() const { return _elements.empty(); }
    bool isNotEmpty() const { return !_elements.empty(); }
    const_iterator begin() const { return _elements.begin(); }
    const_iterator end() const { return _elements.end(); }

    const T& first() const {
        checkNotEmpty();
        return _elements.front();
    }
    const T& last() const {
        checkNotEmpty();
        return _elements.back();
    }
    const T& single() const {
        checkNotEmpty();
        if (_elements.size() > 1) {
            throw std::length_error("single of a list with more than one element");
        }
        return _elements.front();
    }

    bool contains(const T& element) const {
        return std::find(_elements.begin(), _elements.end(), element) != _elements.end();
    }

    // Index of the first element that passes `test`, or -1.
    template <typename Test> std::ptrdiff_t indexWhere(Test test) const {
        auto it = std::find_if(_elements.begin(), _elements.end(), test);
        return it == _elements.end() ? -1 : std::distance(_elements.begin(), it);
    }

    // Calls `action` with each element in order; throws ConcurrentModificationError when the
    // action changes the length of the list.
    template <typename Action> void forEach(Action action) const {
        const std::size_t length = _elements.size();
        for (std::size_t i = 0; i < length; ++i) {
            const T element = _elements[i]; // the action may change the list under it
            std::invoke(action, element);
            if (_elements.size() != length) {
                throw ConcurrentModificationError();
            }
        }
    }

    std::vector<T> toList() const { return _elements; }

    std::vector<T> sublist(std::size_t start, std::optional<std::size_t> end = {}) const {
        const std::size_t stop = end.value_or(_elements.size());
        if (start > stop || stop > _elements.size()) {
            throw std::out_of_range("sublist outside the list");
        }
        return std::vector<T>(_elements.begin() + static_cast<std::ptrdiff_t>(start),
                              _elements.begin() + static_cast<std::ptrdiff_t>(stop));
    }

private:
    void checkIndex(std::size_t index) const {
        if (index >= _elements.size()) {
            throw std::out_of_range("index outside the list");
        }
    }
    void checkNotEmpty() const {
        if (_elements.empty()) {
            throw std::out_of_range("no element");
        }
    }

    std::vector<T> _elements;
};

} // namespace vexo
