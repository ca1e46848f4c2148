#pragma once

#include "app/net/completer.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tovik {

// At most one run of an operation at a time: a caller that comes while a run is going on waits
// for that run instead of starting another, and every waiter gets its outcome (its error too).
// The run is over, and a new one may start, as soon as its work ends.
class SingleFlight {
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;
    ~SingleFlight() { _alive.reset(); }

    bool running() const { return _waiters != nullptr; }

    // Joins the running run, or starts `work` (called at once) as a new one. Pass a named
    // function: g++ 12 destroys a converted temporary argument of a coroutine call twice.
    QCoro::Task<void> join(std::function<QCoro::Task<void>()> work) {
        Completer<void> mine;
        if (_waiters) {
            _waiters->push_back(mine);
        } else {
            _waiters = std::make_shared<Waiters>();
            _waiters->push_back(mine);
            drive(work(), _waiters, this, _alive);
        }
        co_await mine.result();
    }

private:
    using Waiters = std::vector<Completer<void>>;

    // Waits for the work and hands its outcome to everybody who joined; owns itself.
    static QCoro::Task<void> drive(QCoro::Task<void> work, std::shared_ptr<Waiters> waiters,
                                   SingleFlight* self, std::weak_ptr<int> alive) {
        std::exception_ptr error;
        try {
            co_await std::move(work);
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive.expired() && self->_waiters == waiters) {
            self->_waiters.reset();
        }
        for (auto& waiter : *waiters) {
            if (error) {
                waiter.fail(error);
            } else {
                waiter.complete();
            }
        }
    }

    std::shared_ptr<Waiters> _waiters;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace tovik
