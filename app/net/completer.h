#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovik {

// A result that is settled once, by value or by error, and awaited by one coroutine. Settling
// never runs the waiter inside the settling call: it resumes on a later turn of the event loop,
// so whoever settles (a frame handler, a timer) finishes its own work first. Copies share the
// same result.
template <typename T> class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->value.has_value() || _state->error; }

    template <typename... V> void complete(V&&... value) {
        if (isCompleted()) {
            return;
        }
        _state->value.emplace(std::forward<V>(value)...);
        resumeLater();
    }

    void fail(std::exception_ptr error) {
        if (isCompleted()) {
            return;
        }
        _state->error = std::move(error);
        resumeLater();
    }

    // The settled value or error; awaiting it suspends until the result is settled.
    QCoro::Task<T> result() const { return wait(_state); }

private:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        // QCoro copies an awaiter before it suspends on it; each copy forgets only itself.
        Awaiter(const Awaiter&) = default;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() {
            // A frame destroyed while it waits must not be resumed afterwards.
            if (_self && _state->waiter == _self) {
                _state->waiter = nullptr;
            }
        }

        bool await_ready() const noexcept { return _state->value.has_value() || _state->error; }
        void await_suspend(std::coroutine_handle<> self) {
            _self = self;
            _state->waiter = self;
        }
        T await_resume() {
            _self = nullptr;
            if (_state->error) {
                std::rethrow_exception(_state->error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*_state->value);
            }
        }

    private:
        std::shared_ptr<State> _state;
        std::coroutine_handle<> _self;
    };

    static QCoro::Task<T> wait(std::shared_ptr<State> state) {
        // A named awaiter: g++ 12 destroys a temporary one twice.
        Awaiter awaiter(std::move(state));
        co_return co_await awaiter;
    }

    void resumeLater() {
        if (!_state->waiter) {
            return;
        }
        auto resume = [state = _state] {
            if (auto waiter = std::exchange(state->waiter, nullptr)) {
                waiter.resume();
            }
        };
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
        } else {
            resume();
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace tovik
