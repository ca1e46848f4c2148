#pragma once

#include "vexo/src/async/promise.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace orvane::screens {

// Runs `work` on the shared thread pool and resumes the awaiting coroutine on the main thread's
// loop with its result (or its exception), so slow system calls and image work never hold up
// the main thread.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> offMainThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    vexo::Promise<Result> done;
    QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
        auto settle = [done](auto finish) mutable {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done, finish = std::move(finish)]() mutable { finish(done); },
                Qt::QueuedConnection);
        };
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                settle([](vexo::Promise<Result>& p) { p.complete(); });
            } else {
                settle([value = work()](vexo::Promise<Result>& p) mutable {
                    p.complete(std::move(value));
                });
            }
        } catch (...) {
            settle([error = std::current_exception()](vexo::Promise<Result>& p) { p.fail(error); });
        }
    });
    return done.result();
}

} // namespace orvane::screens
