#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tovik::test {

// Thrown by runTask when the task has not finished within its time limit.
class TaskTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T> struct TaskOutcome {
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QEventLoop* loop = nullptr;
};

// Parameters live in the coroutine frame, so the outcome survives even when runTask gave up
// waiting and returned while the task is still suspended.
template <typename T>
QCoro::Task<void> observe(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->loop) {
        outcome->loop->quit();
    }
}

} // namespace detail

// Runs `task` on a nested event loop until it finishes, and returns its value or rethrows its
// exception. Throws TaskTimeout when it takes longer than `limit` of real time. The limit only
// turns a hang into a failure: it must hold on a loaded two-core machine running sanitizer
// builds, so it is far above what any task needs; timing itself is tested with FakeTime.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto observer = detail::observe(std::move(task), outcome);
    if (!outcome->finished) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->finished) {
        throw TaskTimeout("task did not finish within " + std::to_string(limit.count()) + " ms");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// Processes events until `condition` holds or `limit` passes; returns whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(limit.count())) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace tovik::test
