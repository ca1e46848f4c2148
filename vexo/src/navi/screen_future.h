#pragma once

#include "vexo/src/async/promise.h"

#include <any>
#include <coroutine>
#include <optional>
#include <type_traits>

namespace vexo {

// The result of one screen: completed once, with a value or with nothing, and awaited by any
// number of callers. Like every promise, it resumes its waiters on a later turn of the event
// loop, so the code that pops a screen finishes before the pusher goes on.
using ScreenResult = Promise<std::any>;

// A handle on a screen's result that can be copied and awaited: `co_await` gives
// `std::optional<T>` (nothing when the screen was popped without a result, or with a result of
// another type), or nothing at all for T = void.
template <typename T> class ScreenFuture {
public:
    using Value = std::conditional_t<std::is_void_v<T>, void, std::optional<T>>;

    explicit ScreenFuture(ScreenResult promise) : _promise(std::move(promise)) {}
    ScreenFuture(const ScreenFuture& other) : _promise(other._promise) {}
    ScreenFuture& operator=(const ScreenFuture& other) {
        _promise = other._promise;
        return *this;
    }

    // An already completed future with nothing.
    static ScreenFuture nothing() {
        ScreenResult promise;
        promise.complete(std::any());
        return ScreenFuture(std::move(promise));
    }

    bool isCompleted() const { return _promise.isCompleted(); }

    // The value now: nothing while not completed.
    Value result() const {
        if constexpr (!std::is_void_v<T>) {
            if (!_promise.isCompleted()) {
                return std::nullopt;
            }
            if (const T* value = std::any_cast<T>(&_promise.value())) {
                return *value;
            }
            return std::nullopt;
        }
    }

    const ScreenResult& promise() const { return _promise; }

    bool await_ready() const noexcept { return _promise.isCompleted(); }
    void await_suspend(std::coroutine_handle<> waiter) {
        _awaiter.emplace(_promise.awaiter());
        _awaiter->await_suspend(waiter);
    }
    Value await_resume() {
        if (_awaiter) {
            _awaiter->await_resume();
        }
        return result();
    }

private:
    ScreenResult _promise;
    std::optional<ScreenResult::Awaiter> _awaiter;
};

} // namespace vexo
