/*
 * Reads wall and monotonic time from the system, adds up elapsed time, and works out the age of
 * the process. A stopwatch keeps a finished total plus the start of the current run, which exists
 * only while it runs. Starting opens a run, stopping folds it into the total, and reading adds the
 * open run without closing it.
 */
#include "vexo/src/core/clock.h"

#include "vexo/src/core/process_clock.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace vexo {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

std::chrono::microseconds SystemClock::monotonic() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void Stopwatch::start() {
    // A second start is ignored, so the time already running is not lost.
    if (!_startedAt) {
        _startedAt = _clock->monotonic();
    }
}

void Stopwatch::stop() {
    if (_startedAt) {
        _accumulated += _clock->monotonic() - *_startedAt;
        _startedAt.reset();
    }
}

void Stopwatch::reset() {
    _accumulated = std::chrono::microseconds{0};
    // A running stopwatch keeps running, counting from zero again.
    if (_startedAt) {
        _startedAt = _clock->monotonic();
    }
}

std::chrono::microseconds Stopwatch::elapsed() const {
    auto total = _accumulated;
    if (_startedAt) {
        total += _clock->monotonic() - *_startedAt;
    }
    return total;
}

qint64 millisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The command name may hold spaces; the fields after it are counted from its closing ")".
    const QByteArray line = stat.readAll();
    // The last ")" is taken because the name itself may contain one.
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // starttime is field 22 of the whole line, the 20th after the command name.
    constexpr int kStartTimeAfterName = 19;
    if (close < 0 || fields.size() <= kStartTimeAfterName) {
        return -1;
    }
    const double ticks = fields.at(kStartTimeAfterName).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) {
        return -1;
    }
    // With 100 ticks per second, an uptime of 5000.5 s and a start at tick 499000 give 5000.5 -
    // 4990 = 10.5 s, so 10500.
    return static_cast<qint64>((up - ticks / static_cast<double>(perSecond)) * 1000.0);
}

} // namespace vexo
