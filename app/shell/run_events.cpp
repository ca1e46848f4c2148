/*
 * Runs a nested event loop that polls a condition until it has held long enough or time runs out.
 */
#include "app/shell/run_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace tovik {

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    constexpr int kQuietPolls = 3;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(10));
    int quietPolls = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A false answer resets the count: true, false, true, true, true ends on the fifth poll,
        // after about 50 ms.
        quietPolls = done() ? quietPolls + 1 : 0;
        if (quietPolls >= kQuietPolls || elapsed.elapsed() >= limit.count()) {
            loop.quit();
        }
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    poll.start();
    loop.exec();
    // The count decides, not the clock, so a third true answer arriving just at the limit still
    // succeeds.
    return quietPolls >= kQuietPolls;
}

} // namespace tovik
