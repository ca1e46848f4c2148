#pragma once

namespace vexo {

class Clock;
class Timers;
class FrameTicker;

// The process-wide time sources. They default to the system clock and Qt timers; a test
// replaces them for its own scope with `ScopedTimeSources`.
Clock& clock();
Timers& timers();
FrameTicker& frameTicker();

class ScopedTimeSources {
public:
    ScopedTimeSources(Clock& clock, Timers& timers, FrameTicker& frames);
    ~ScopedTimeSources();

    ScopedTimeSources(const ScopedTimeSources&) = delete;
    ScopedTimeSources& operator=(const ScopedTimeSources&) = delete;

private:
    Clock* _previousClock;
    Timers* _previousTimers;
    FrameTicker* _previousFrames;
};

} // namespace vexo
