/*
 * Resolves the process-wide time sources: each accessor returns the installed replacement or, when
 * that pointer is null, a default built on first use. ScopedTimeSources swaps all three pointers
 * together and puts the previous ones back when its scope ends.
 */
#include "vexo/src/core/time_context.h"

#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/timers.h"

namespace vexo {
namespace {

struct InstalledTimeSources {
    Clock* clock = nullptr;
    Timers* timers = nullptr;
    FrameTicker* frames = nullptr;
};

InstalledTimeSources& installedTimeSources() {
    static InstalledTimeSources sources;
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
    // The arguments are constructed before this static is complete, so the timers and the clock
    // are destroyed after it at exit.
    static QtFrameTicker instance(qtTimers(), systemClock());
    return instance;
}

} // namespace

Clock& clock() {
    auto* installed = installedTimeSources().clock;
    return installed ? *installed : systemClock();
}

Timers& timers() {
    auto* installed = installedTimeSources().timers;
    return installed ? *installed : qtTimers();
}

FrameTicker& frameTicker() {
    auto* installed = installedTimeSources().frames;
    return installed ? *installed : qtFrameTicker();
}

ScopedTimeSources::ScopedTimeSources(Clock& clock, Timers& timers, FrameTicker& frames)
    : _previousClock(installedTimeSources().clock)
    , _previousTimers(installedTimeSources().timers)
    , _previousFrames(installedTimeSources().frames) {
    installedTimeSources() = {&clock, &timers, &frames};
}

ScopedTimeSources::~ScopedTimeSources() {
    // Nested scopes must end in reverse order, or this reinstates sources whose scope is already
    // over.
    installedTimeSources() = {_previousClock, _previousTimers, _previousFrames};
}

} // namespace vexo
