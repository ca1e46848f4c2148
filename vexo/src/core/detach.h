#pragma once

#include "vexo/src/core/error_report.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace vexo {

namespace detail {
template <typename T> QCoro::Task<void> watchDetached(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportAsyncError(std::current_exception());
    }
}
} // namespace detail

// Lets `task` run on without anybody awaiting it; if it fails, the failure is reported as an
// uncaught asynchronous error instead of vanishing. The task must not outlive what it touches:
// guard `this` after each co_await.
template <typename T> void detach(QCoro::Task<T> task) {
    detail::watchDetached(std::move(task));
}

} // namespace vexo
