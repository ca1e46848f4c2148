#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexo {

// A one-shot result: settled once, with a value or with an exception, and awaited by any number
// of coroutines. Copies share the same result; the first settle stands and later ones change
// nothing.
//
// Resume policy, the only one in the program: settling never runs a waiter inside the settling
// call. The waiters that are suspended at that moment resume on a later turn of the event loop,
// in the order they began waiting, so whoever settles (a frame handler, a timer, a destructor)
// finishes its own work first. A coroutine that awaits an already settled promise goes on at
// once. Without a QCoreApplication (no loop at all) the waiters resume at once.
//
// A waiting coroutine frame that is destroyed before the settle is forgotten, never resumed.
// A waiter whose owner may die while it waits guards itself after the co_await (vexo::weak).
template <typename T> class Promise {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool resumeQueued = false;

        bool settled() const { return value.has_value() || error; }
    };

public:
    Promise() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->settled(); }
    bool failed() const { return static_cast<bool>(_state->error); }

    // Settles with a value; returns whether this call settled it.
    template <typename... V> bool complete(V&&... value) {
        if (isCompleted()) {
            return false;
        }
        _state->value.emplace(std::forward<V>(value)...);
        resumeLater(_state);
        return true;
    }

    // Settles with an exception; returns whether this call settled it.
    bool fail(std::exception_ptr error) {
        if (isCompleted()) {
            return false;
        }
        _state->error = std::move(error);
        resumeLater(_state);
        return true;
    }

    // The value now; only once completed without an error.
    const Stored& value() const { return *_state->value; }
    const std::exception_ptr& error() const { return _state->error; }

    // Whether both are copies of the same result.
    bool sameAs(const Promise& other) const { return _state == other._state; }

    // The awaiter a coroutine suspends on. QCoro copies an awaiter before it suspends on it;
    // each copy forgets only the frame it registered.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        Awaiter(const Awaiter& other) : _state(other._state) {}
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            if (_self) { // the frame is destroyed while it waits
                auto& waiters = _state->waiters;
                waiters.erase(std::remove(waiters.begin(), waiters.end(), _self), waiters.end());
            }
        }

        bool await_ready() const noexcept { return _state->settled(); }
        void await_suspend(std::coroutine_handle<> self) {
            _self = self;
            _state->waiters.push_back(self);
        }
        // A copy of the value for every waiter.
        T await_resume() {
            _self = nullptr;
            if (_state->error) {
                std::rethrow_exception(_state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return *_state->value;
            }
        }

    private:
        std::shared_ptr<State> _state;
        std::coroutine_handle<> _self;
    };

    // An awaiter on this result, for awaitable handles built on a promise.
    Awaiter awaiter() const { return Awaiter(_state); }

    // The result to co_await (a copy of the value for each waiter, or the exception).
    QCoro::Task<T> result() const { return wait(_state); }

private:
    static QCoro::Task<T> wait(std::shared_ptr<State> state) {
        // A named awaiter: g++ 12 destroys a temporary one twice.
        Awaiter awaiter(std::move(state));
        co_return co_await awaiter;
    }

    static void resumeLater(const std::shared_ptr<State>& state) {
        if (state->waiters.empty() || state->resumeQueued) {
            return;
        }
        auto resume = [state] {
            state->resumeQueued = false;
            // One at a time: a waiter's continuation may destroy the frame of a later one,
            // which then leaves the list.
            while (!state->waiters.empty()) {
                auto waiter = state->waiters.front();
                state->waiters.erase(state->waiters.begin());
                waiter.resume();
            }
        };
        if (auto* app = QCoreApplication::instance()) {
            state->resumeQueued = true;
            QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
        } else {
            resume();
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace vexo
