#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace vexo {

// At most one run of an operation at a time: a caller that comes while a run is going on waits
// for that run instead of starting another, and every waiter gets its outcome (its error too).
// The run is over, and a new one may start, as soon as its work ends.
class SingleFlight : public HasWeak {
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    bool running() const { return _run.has_value(); }

    // Joins the running run, or starts `work` (called at once) as a new one. Pass a named
    // function: g++ 12 destroys a converted temporary argument of a coroutine call twice.
    QCoro::Task<void> join(std::function<QCoro::Task<void>()> work) {
        const Promise<void> run = _run ? *_run : start(work);
        co_await run.result();
    }

private:
    Promise<void> start(const std::function<QCoro::Task<void>()>& work) {
        Promise<void> run;
        _run = run;
        drive(work(), run, weak(this)); // may end the run at once
        return run;
    }

    // Waits for the work and hands its outcome to everybody who joined; owns itself.
    static QCoro::Task<void> drive(QCoro::Task<void> work, Promise<void> run,
                                   Weak<SingleFlight> self) {
        std::exception_ptr error;
        try {
            co_await std::move(work);
        } catch (...) {
            error = std::current_exception();
        }
        if (self && self->_run && self->_run->sameAs(run)) {
            self->_run.reset();
        }
        if (error) {
            run.fail(error);
        } else {
            run.complete();
        }
    }

    std::optional<Promise<void>> _run;
};

} // namespace vexo
