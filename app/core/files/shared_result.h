#pragma once

#include "app/net/completer.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tovik {

// A result settled once, by value or by error, that any number of coroutines await; each waiter
// resumes on a later turn of the event loop. Copies share the same result.
template <typename T> class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<Completer<T>> waiters;
    };

public:
    SharedResult() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->value.has_value() || _state->error; }

    template <typename... V> void complete(V&&... value) {
        if (isCompleted()) {
            return;
        }
        if constexpr (std::is_void_v<T>) {
            _state->value.emplace(true);
        } else {
            _state->value.emplace(std::forward<V>(value)...);
        }
        for (auto& waiter : std::exchange(_state->waiters, {})) {
            if constexpr (std::is_void_v<T>) {
                waiter.complete();
            } else {
                waiter.complete(*_state->value);
            }
        }
    }

    void fail(std::exception_ptr error) {
        if (isCompleted()) {
            return;
        }
        _state->error = error;
        for (auto& waiter : std::exchange(_state->waiters, {})) {
            waiter.fail(error);
        }
    }

    QCoro::Task<T> result() const { return wait(_state); }

    // Whether both are copies of the same result.
    bool sameAs(const SharedResult& other) const { return _state == other._state; }

private:
    static QCoro::Task<T> wait(std::shared_ptr<State> state) {
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if (state->value) {
            if constexpr (std::is_void_v<T>) {
                co_return;
            } else {
                // A copy: QCoro 0.8 moves from any non-const lvalue handed to co_return.
                co_return T(*state->value);
            }
        }
        Completer<T> waiter;
        state->waiters.push_back(waiter);
        co_return co_await waiter.result();
    }

    std::shared_ptr<State> _state;
};

} // namespace tovik
