/*
 * Runs time off one microsecond counter that moves only on request. Wall time is an anchor plus
 * that counter, and timers are shared entries whose due times are compared with it. Scheduling
 * lists an entry and hands back a handle that refers to it weakly; cancelling only clears a flag,
 * and advance() fires what is due before dropping inactive entries. Frame callbacks are kept apart
 * and run from frame().
 */
#include "tests/support/fake_time.h"

#include "vexo/src/core/deadlines.h"

#include <QTimeZone>

#include <algorithm>
#include <cassert>

namespace tovik::test {

// Destroying the handle cancels the timer, so the caller must keep it for as long as the timer
// should fire. It may outlive its entry: once the entry is freed, cancel() does nothing and
// isActive() is false.
class FakeTime::Handle final : public vexo::Timer {
public:
    explicit Handle(std::weak_ptr<Entry> entry) : _entry(std::move(entry)) {}
    ~Handle() override { cancel(); }

    void cancel() override {
        if (auto entry = _entry.lock()) {
            entry->active = false;
        }
    }

    bool isActive() const override {
        auto entry = _entry.lock();
        return entry && entry->active;
    }

private:
    std::weak_ptr<Entry> _entry;
};

FakeTime::FakeTime(QDateTime start)
    : _wallAtZero(std::move(start)), _installed(*this, *this, *this) {}

FakeTime::~FakeTime() = default;

QDateTime FakeTime::defaultStart() {
    return QDateTime(QDate(2026, 3, 7), QTime(9, 30), Qt::LocalTime);
}

QDateTime FakeTime::now() const {
    return _wallAtZero.addMSecs(
        std::chrono::duration_cast<std::chrono::milliseconds>(_monotonic).count());
}

void FakeTime::setWallTime(const QDateTime& wall) {
    // The anchor is set back by the time already elapsed, so that now() gives `wall`: with the
    // counter at 5 s, 10:00:00 stores 09:59:55. Due times are on the counter and stay put.
    _wallAtZero =
        wall.addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(_monotonic).count());
}

void FakeTime::advance(std::chrono::microseconds by) {
    assert(by.count() >= 0);
    const auto target = _monotonic + by;
    // Searched afresh each round, because a callback may add or cancel timers.
    while (auto entry = nextDue(target)) {
        _monotonic = std::max(_monotonic, entry->due);
        // The entry is settled before its callback runs. A periodic timer is rearmed from its due
        // time, so a cancel inside the callback sticks; a one-shot already reads as inactive
        // there.
        if (entry->interval.count() > 0) {
            entry->due = vexo::deadlineAfter(entry->due, entry->interval);
        } else {
            entry->active = false;
        }
        auto callback = entry->callback; // the entry may be cancelled while the callback runs
        callback();
    }
    _monotonic = target;
    prune();
}

void FakeTime::frame(std::chrono::microseconds by) {
    advance(by);
    ++_framesProduced;
    _frameCallbacks.runFrame(_monotonic);
}

int FakeTime::pendingTimerCount() const {
    // Cancelled entries stay listed until the next advance(), hence the check.
    return static_cast<int>(
        std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return e->active; }));
}

vexo::TimerPtr FakeTime::oneShot(vexo::Duration delay, std::function<void()> callback) {
    return schedule(vexo::deadlineAfter(_monotonic, delay), std::chrono::microseconds{0},
                    std::move(callback));
}

vexo::TimerPtr FakeTime::periodic(vexo::Duration interval, std::function<void()> callback) {
    assert(interval.count() > 0);
    const auto due = vexo::deadlineAfter(_monotonic, interval);
    return schedule(due, vexo::deadlineAfter(std::chrono::microseconds{0}, interval),
                    std::move(callback));
}

vexo::TimerPtr FakeTime::everyFrame(FrameCallback callback) {
    return _frameCallbacks.add(std::move(callback));
}

void FakeTime::afterNextFrame(std::function<void()> callback) {
    _frameCallbacks.addAfterFrame(std::move(callback));
}

vexo::TimerPtr FakeTime::schedule(std::chrono::microseconds due, std::chrono::microseconds interval,
                                  std::function<void()> callback) {
    auto entry =
        std::make_shared<Entry>(Entry{due, interval, _nextSequence++, std::move(callback)});
    _entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

std::shared_ptr<FakeTime::Entry> FakeTime::nextDue(std::chrono::microseconds until) const {
    std::shared_ptr<Entry> best;
    for (const auto& entry : _entries) {
        // An entry due exactly at `until` counts as due, which lets an advance by zero fire
        // zero-delay timers.
        if (!entry->active || entry->due > until) {
            continue;
        }
        if (!best || entry->due < best->due ||
            (entry->due == best->due && entry->sequence < best->sequence)) {
            best = entry;
        }
    }
    return best;
}

void FakeTime::prune() {
    std::erase_if(_entries, [](const auto& e) { return !e->active; });
}

} // namespace tovik::test
