#include "vexo/src/core/clock.h"
#include "vexo/src/core/deadlines.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vexo {
namespace {

using std::chrono::microseconds;

const Clock& steadyClock() {
    static const SystemClock clock;
    return clock;
}

// A wait longer than one QTimer can hold: a deadline on the clock, reached link by link.
struct Chain {
    const Clock* clock;
    Duration longestWait;
    Duration interval;
    bool repeat;
    microseconds deadline;

    // The next link: what is left, rounded up to whole milliseconds, at most one longest wait.
    int nextLink() const {
        const microseconds left = std::max(microseconds{0}, deadline - clock->monotonic());
        return static_cast<int>(std::min(std::chrono::ceil<Duration>(left), longestWait).count());
    }
};

class QtTimer final : public Timer {
public:
    QtTimer(const Clock& clock, Duration longestWait, Duration interval, bool repeat,
            std::function<void()> callback)
        : _qtimer(new QTimer) {
        interval = std::max(Duration{0}, interval);
        _qtimer->setTimerType(Qt::PreciseTimer);
        // The callback lives in the connection, which dies with the QTimer; the QTimer is deleted
        // later, so destroying this handle from inside the callback is safe.
        if (interval <= longestWait) {
            _qtimer->setSingleShot(!repeat);
            _qtimer->setInterval(static_cast<int>(interval.count()));
            QObject::connect(_qtimer.data(), &QTimer::timeout, _qtimer.data(),
                             [callback = std::move(callback)] { callback(); });
        } else {
            _qtimer->setSingleShot(true);
            auto chain = std::make_shared<Chain>(Chain{&clock, longestWait, interval, repeat,
                                                       deadlineAfter(clock.monotonic(), interval)});
            QTimer* qtimer = _qtimer.data();
            _qtimer->setInterval(chain->nextLink());
            QObject::connect(
                qtimer, &QTimer::timeout, qtimer, [qtimer, chain, callback = std::move(callback)] {
                    const microseconds now = chain->clock->monotonic();
                    if (now < chain->deadline) {
                        qtimer->start(chain->nextLink());
                        return;
                    }
                    if (chain->repeat) {
                        // The next period counts from this one's deadline, or
                        // from now when the loop was held up past it.
                        chain->deadline = deadlineAfter(chain->deadline, chain->interval);
                        if (chain->deadline <= now) {
                            chain->deadline = deadlineAfter(now, chain->interval);
                        }
                        qtimer->start(chain->nextLink());
                    }
                    // Last: the callback may destroy the handle.
                    callback();
                });
        }
        _qtimer->start();
    }

    ~QtTimer() override {
        if (_qtimer) {
            _qtimer->stop();
            _qtimer->deleteLater();
        }
    }

    void cancel() override {
        if (_qtimer) {
            _qtimer->stop();
        }
    }

    bool isActive() const override { return _qtimer && _qtimer->isActive(); }

private:
    QPointer<QTimer> _qtimer;
};

} // namespace

microseconds deadlineAfter(microseconds now, microseconds wait) {
    if (wait <= microseconds{0}) {
        return now;
    }
    if (now >= microseconds{0} && wait >= microseconds::max() - now) {
        return microseconds::max();
    }
    return now + wait;
}

microseconds deadlineAfter(microseconds now, Duration wait) {
    // Milliseconds past what microseconds can count would overflow in the conversion itself.
    if (wait >= std::chrono::floor<Duration>(microseconds::max())) {
        return microseconds::max();
    }
    return deadlineAfter(now, microseconds{wait});
}

QtTimers::QtTimers() : QtTimers(steadyClock(), kLongestWait) {}

QtTimers::QtTimers(const Clock& clock, Duration longestWait)
    : _clock(&clock), _longestWait(std::clamp(longestWait, Duration{1}, kLongestWait)) {}

TimerPtr QtTimers::oneShot(Duration delay, std::function<void()> callback) {
    return std::make_unique<QtTimer>(*_clock, _longestWait, delay, false, std::move(callback));
}

TimerPtr QtTimers::periodic(Duration interval, std::function<void()> callback) {
    return std::make_unique<QtTimer>(*_clock, _longestWait, interval, true, std::move(callback));
}

} // namespace vexo
