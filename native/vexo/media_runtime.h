#pragma once

// What the media plug-ins (video player, camera, exporter) share: hops to the main thread,
// main-thread work that can be cancelled, a steady clock that tests replace, and one reader per
// rule for the numbers and flags their channels carry.

#include "vexo/src/channels/value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Runs `work` on the main thread, later, in posting order (also when posted from the main
// thread). Work posted while no application exists is dropped.
void postToMain(std::function<void()> work);

// Work scheduled on the main thread. Cancelling, or destroying the handle, means it never runs
// again, also when the cancel comes from inside the work itself.
class ScheduledWork {
public:
    virtual ~ScheduledWork() = default;
    virtual void cancel() = 0;
};
using ScheduledWorkPtr = std::unique_ptr<ScheduledWork>;

// The time the media plug-ins run on: a steady clock (it does not move during suspend) and
// main-thread timers. `MediaTime::system()` is the real one; tests install their own.
class MediaTime {
public:
    virtual ~MediaTime() = default;
    virtual std::chrono::microseconds steadyNow() const = 0;
    virtual ScheduledWorkPtr after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Every `interval` (positive) until cancelled; precise, so a 16 ms pump stays near 60 Hz.
    virtual ScheduledWorkPtr every(std::chrono::milliseconds interval,
                                   std::function<void()> work) = 0;

    static MediaTime& system();
    // The time the plug-ins use: the installed one, else the system's. Main thread.
    static MediaTime& current();
    // Installs `time` (null restores the system's); the caller keeps it alive while installed.
    static void install(MediaTime* time);
};

// The argument readers. Arguments that are not a map with string keys, absent keys and values
// of another kind all read as nothing.
namespace args {
// Any number as an integer, a double truncated toward zero (handles, positions in ms).
std::optional<std::int64_t> truncatedInt(const vexo::Value& arguments, const QString& key);
// Any number as a 32-bit float; NaN stays NaN, for the caller's own rule.
std::optional<float> float32(const vexo::Value& arguments, const QString& key);
// Only a bool.
std::optional<bool> strictBool(const vexo::Value& arguments, const QString& key);
// Only a string.
std::optional<QString> strictString(const vexo::Value& arguments, const QString& key);
} // namespace args

} // namespace orvane
