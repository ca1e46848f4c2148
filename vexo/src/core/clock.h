#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

namespace vexo {

// Where the program reads the time. Production code asks `vexo::clock()`; tests install a fake
// so that "today", log prefixes and retry times are reproducible.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall time in the local time zone.
    virtual QDateTime now() const = 0;

    // Monotonic time since an arbitrary origin; only differences mean anything.
    virtual std::chrono::microseconds monotonic() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::microseconds monotonic() const override;
};

// Measures elapsed monotonic time on a clock; starts stopped.
class Stopwatch {
public:
    explicit Stopwatch(const Clock& clock) : _clock(&clock) {}

    void start();
    void stop();
    void reset();
    bool isRunning() const { return _startedAt.has_value(); }
    std::chrono::microseconds elapsed() const;

private:
    const Clock* _clock;
    std::optional<std::chrono::microseconds> _startedAt;
    std::chrono::microseconds _accumulated{0};
};

} // namespace vexo
