#include "vexo/src/core/time_context.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/timers.h"

namespace vexo {
namespace {

struct Current {
    Clock* clock = nullptr;
    Timers* timers = nullptr;
    FrameTicker* frames = nullptr;
};

Current& current() {
    static Current sources;
    return sources;
}

SystemClock& systemClock() {
    static SystemClock instance;
    return instance;
}

QtTimers& qtTimers() {
    static QtTimers instance;
    return instance;
}

QtFrameTicker& qtFrameTicker() {
    static QtFrameTicker instance(qtTimers(), systemClock());
    return instance;
}

} // namespace

Clock& clock() {
    auto* installed = current().clock;
    return installed ? *installed : systemClock();
}

Timers& timers() {
    auto* installed = current().timers;
    return installed ? *installed : qtTimers();
}

FrameTicker& frameTicker() {
    auto* installed = current().frames;
    return installed ? *installed : qtFrameTicker();
}

ScopedTimeSources::ScopedTimeSources(Clock& clock, Timers& timers, FrameTicker& frames)
    : _previousClock(current().clock)
    , _previousTimers(current().timers)
    , _previousFrames(current().frames) {
    current() = {&clock, &timers, &frames};
}

ScopedTimeSources::~ScopedTimeSources() {
    current() = {_previousClock, _previousTimers, _previousFrames};
}

} // namespace vexo
