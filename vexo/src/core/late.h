/*
 * Holds the outcome of an asynchronous load in one variant, so that loading, value and error can
 * never be present together. The private constructor leaves the named factories as the way in, and
 * the tests and getters read the variant. There are no setters: a change of state means assigning
 * a new object.
 */
#pragma once

#include <exception>
#include <utility>
#include <variant>

namespace vexo {

struct LateLoading {
    bool operator==(const LateLoading&) const = default;
};
// The wrapper keeps the variant's alternatives distinct even when T is itself std::exception_ptr,
// so access by type still compiles.
template <typename T> struct LateValue {
    T value;
    bool operator==(const LateValue&) const = default;
};
struct LateError {
    std::exception_ptr error; // equal when it is the same error object
    bool operator==(const LateError&) const = default;
};

// A value that loads asynchronously: still loading, loaded, or failed to load.
template <typename T> class Late {
public:
    using State = std::variant<LateLoading, LateValue<T>, LateError>;

    static Late loading() { return Late(LateLoading{}); }
    static Late value(T value) { return Late(LateValue<T>{std::move(value)}); }
    static Late error(std::exception_ptr error) { return Late(LateError{std::move(error)}); }

    bool isLoading() const { return std::holds_alternative<LateLoading>(_state); }
    bool hasValue() const { return std::holds_alternative<LateValue<T>>(_state); }
    bool hasError() const { return std::holds_alternative<LateError>(_state); }

    // The loaded value; throws std::bad_variant_access in the other states.
    const T& get() const { return std::get<LateValue<T>>(_state).value; }
    // The pointer leads into this object and is invalid once the object is assigned to or
    // destroyed.
    const T* getIf() const {
        auto* loaded = std::get_if<LateValue<T>>(&_state);
        return loaded ? &loaded->value : nullptr;
    }
    // Also null when `error()` was given a null pointer, so only `hasError()` tells the state for
    // sure.
    std::exception_ptr errorOrNull() const {
        auto* failed = std::get_if<LateError>(&_state);
        return failed ? failed->error : nullptr;
    }
    const State& state() const { return _state; }

    bool operator==(const Late&) const = default;

private:
    explicit Late(State state) : _state(std::move(state)) {}

    State _state;
};

} // namespace vexo
