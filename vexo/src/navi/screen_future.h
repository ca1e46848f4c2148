#pragma once

#include <any>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vexo {

// The result of one screen: completed once, with a value or with nothing, and awaited by any
// number of callers. Waiting callers resume on a later turn of the event loop, never inside the
// call that completes it, so the code that pops a screen finishes before the pusher goes on.
class ScreenResultState {
public:
    ScreenResultState() = default;
    ScreenResultState(const ScreenResultState&) = delete;
    ScreenResultState& operator=(const ScreenResultState&) = delete;

    bool completed() const { return _completed; }
    const std::any& value() const { return _value; }

    // The first completion stands; later ones change nothing. Returns whether this one counted.
    bool complete(std::any value);

    void addWaiter(std::coroutine_handle<> waiter) { _waiters.push_back(waiter); }

private:
    bool _completed = false;
    std::any _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

// A handle on a screen's result that can be copied and awaited: `co_await` gives
// `std::optional<T>` (nothing when the screen was popped without a result, or with a result of
// another type), or nothing at all for T = void.
template <typename T> class ScreenFuture {
public:
    using Value = std::conditional_t<std::is_void_v<T>, void, std::optional<T>>;

    explicit ScreenFuture(std::shared_ptr<ScreenResultState> state) : _state(std::move(state)) {}

    // An already completed future with nothing.
    static ScreenFuture nothing() {
        auto state = std::make_shared<ScreenResultState>();
        state->complete({});
        return ScreenFuture(std::move(state));
    }

    bool isCompleted() const { return _state->completed(); }

    // The value now: nothing while not completed.
    Value result() const {
        if constexpr (!std::is_void_v<T>) {
            if (const T* value = std::any_cast<T>(&_state->value())) {
                return *value;
            }
            return std::nullopt;
        }
    }

    const std::shared_ptr<ScreenResultState>& state() const { return _state; }

    bool await_ready() const noexcept { return _state->completed(); }
    void await_suspend(std::coroutine_handle<> waiter) { _state->addWaiter(waiter); }
    Value await_resume() const { return result(); }

private:
    std::shared_ptr<ScreenResultState> _state;
};

} // namespace vexo
