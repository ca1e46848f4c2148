#pragma once

#include "vexo/src/channels/value.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace vexo {

class BinaryMessenger;
class Logger;

// The failure a native crash report names, as the error of its log record.
class NativeCrash : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Crash reports of earlier runs that the native side kept ("vexo/crash"): each is logged as a
// fatal record on the tag "vexo.crash" and acknowledged, so that the native side deletes it.
class XCrash {
public:
    // Drains, logs and acknowledges every pending report, one after the other; completes when
    // the last is acknowledged. Never fails: a host without the channel has no reports, and other
    // channel failures are logged as warnings.
    static QCoro::Task<void> drainAndReport(BinaryMessenger* messenger);
    // The same, started without a waiter (the start-up goes on meanwhile); `done` runs at the
    // end. Nothing of it outlives the host's channels.
    static void startDrainAndReport(BinaryMessenger* messenger, std::function<void()> done = {});

    // One report's record: "native crash (<platform>)[: <name>][ — <reason>]", the reason (else
    // the name) as the error, the stack text or stack lines, and the report's known fields.
    static void logReport(const ValueMap& report, const Logger& log);
};

} // namespace vexo
