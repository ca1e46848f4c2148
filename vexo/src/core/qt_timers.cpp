#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QTimer>

namespace vexo {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer(Duration interval, bool repeat, std::function<void()> callback) : _qtimer(new QTimer) {
        _qtimer->setTimerType(Qt::PreciseTimer);
        _qtimer->setSingleShot(!repeat);
        _qtimer->setInterval(std::max<Duration::rep>(0, interval.count()));
        // The callback lives in the connection, which dies with the QTimer; the QTimer is deleted
        // later, so destroying this handle from inside the callback is safe.
        QObject::connect(_qtimer.data(), &QTimer::timeout, _qtimer.data(),
                         [callback = std::move(callback)] { callback(); });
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

TimerPtr QtTimers::oneShot(Duration delay, std::function<void()> callback) {
    return std::make_unique<QtTimer>(delay, false, std::move(callback));
}

TimerPtr QtTimers::periodic(Duration interval, std::function<void()> callback) {
    return std::make_unique<QtTimer>(interval, true, std::move(callback));
}

} // namespace vexo
