#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexo {

namespace detail {

template <typename T> struct WorkerOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <typename F> class WorkerAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    explicit WorkerAwaiter(F work) : _work(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        auto outcome = _outcome;
        QThreadPool::globalInstance()->start([work = std::make_shared<F>(std::move(_work)), outcome,
                                              waiter]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*work)();
                    outcome->value = true;
                } else {
                    outcome->value.emplace((*work)());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            work.reset(); // the inputs die on the worker, before the waiter goes on
            // Back on the main thread, on a turn of its own.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }

    Result await_resume() {
        if (_outcome->error) {
            std::rethrow_exception(_outcome->error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*_outcome->value);
        }
    }

private:
    F _work;
    std::shared_ptr<WorkerOutcome<Result>> _outcome = std::make_shared<WorkerOutcome<Result>>();
};

} // namespace detail

// Runs `work` on a background worker of the process's thread pool and resumes the caller on the
// main event loop with its result or its failure. `work` gets only what it captured: values, never
// objects of the main loop.
template <typename F> QCoro::Task<std::invoke_result_t<F&>> onWorker(F work) {
    detail::WorkerAwaiter<F> awaiter(std::move(work));
    co_return co_await awaiter;
}

} // namespace vexo
