#pragma once

#include "vexo/src/core/dispose.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexo {

using Listener = std::function<void()>;
// Undoes a subscription; calling it again, or after the source is gone, does nothing.
using Unsubscribe = std::function<void()>;

// Names one registration of a listener.
enum class ListenerId : std::uint64_t {};

// Holds some state and tells its listeners, synchronously, when it changed. Every emitter owns
// a disposal bag for what it subscribed to or created.
//
// Notification rules: listeners run in registration order; one added during a notification is
// first called at the next one; one removed before its turn is not called; one that throws is
// reported (`reportUiError`) and the next still runs. An emitter may be destroyed by one of its
// own listeners.
//
// Destroying an emitter disposes it. A subclass whose bag refers to its own members calls
// `dispose()` in its destructor, while those members still exist.
class Emitter : public Disposable {
public:
    Emitter();
    ~Emitter() override;
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    bool hasListeners() const;

    void addDispose(std::function<void()> action) { _bag.addDispose(std::move(action)); }
    // Runs the bag (newest first), then drops every listener.
    void dispose() override;
    bool disposed() const { return _bag.disposed(); }

    // An action that disposes this emitter if it still exists when the action runs.
    std::function<void()> disposeAction() const;

    // Subscribes `listener` to each source in order; the result unsubscribes in the same order.
    static Unsubscribe subscribe(const std::vector<Emitter*>& sources, const Listener& listener);

    // A value recomputed from `compute` whenever any source notifies; it notifies only when the
    // value changed. Disposing it unsubscribes it from the sources.
    template <typename F> static auto map(const std::vector<Emitter*>& sources, F compute);

protected:
    virtual void notifyListeners();

private:
    struct Core;
    friend Unsubscribe subscribe(Emitter& source, Listener listener);

    std::shared_ptr<Core> _core;
    Dispose _bag;
};

// Adds `listener` to `source` and returns the action that removes it again.
Unsubscribe subscribe(Emitter& source, Listener listener);

// Follows the latest inner emitters: subscribes `listener` to the emitters `select` returns, and
// whenever `outer` notifies, moves that subscription to what `select` returns then (the old
// inner emitters may be gone by that time) and calls `listener`. The result drops both
// subscriptions.
Unsubscribe follow(Emitter& outer, std::function<std::vector<Emitter*>()> select,
                   Listener listener);

// An emitter that anyone holding it may trigger: a plain change signal.
class PublicEmitter : public Emitter {
public:
    using Emitter::notifyListeners;
};

template <std::equality_comparable T> class ValueEmitter : public Emitter {
public:
    explicit ValueEmitter(T value = T()) : _value(std::move(value)) {}

    const T& value() const { return _value; }

    // An equal value changes nothing and notifies nobody.
    void setValue(T value) {
        if (value == _value) {
            return;
        }
        _value = std::move(value);
        notifyListeners();
    }

private:
    T _value;
};

namespace detail {
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Whether a computed value means "nothing yet".
template <typename T> bool isAbsent(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
        return value == nullptr;
    } else {
        return false;
    }
}
} // namespace detail

// A value computed on demand and cached. `notifyListeners` recomputes it and notifies only when
// the result differs from the cached value. A computation that yields nothing (an empty
// optional, a null pointer) is not kept and runs again at the next read.
template <std::equality_comparable T> class LazyEmitter : public Emitter {
public:
    explicit LazyEmitter(std::function<T()> compute) : _compute(std::move(compute)) {}

    const T& value() {
        if (!_cached || detail::isAbsent(*_cached)) {
            _cached = _compute();
        }
        return *_cached;
    }

    void notifyListeners() override {
        T next = _compute();
        const bool same = _cached ? *_cached == next : detail::isAbsent(next);
        if (same) {
            return;
        }
        _cached = std::move(next);
        Emitter::notifyListeners();
    }

private:
    std::function<T()> _compute;
    std::optional<T> _cached;
};

template <typename F> auto Emitter::map(const std::vector<Emitter*>& sources, F compute) {
    using T = std::decay_t<std::invoke_result_t<F&>>;
    auto lazy = std::make_unique<LazyEmitter<T>>(std::move(compute));
    auto* raw = lazy.get();
    lazy->addDispose(subscribe(sources, [raw] { raw->notifyListeners(); }));
    return lazy;
}

// Re-notifies whenever any source added to it notifies; disposing it unsubscribes from all.
class Subscription : public Emitter {
public:
    Subscription& add(Emitter& source);
};

} // namespace vexo
