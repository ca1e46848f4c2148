#pragma once

#include <QString>

namespace orvane {

// Writes a crash report when the program dies of a fatal signal (segmentation fault, bus error,
// abort, illegal instruction, arithmetic error), then lets the signal end the program as it
// would have. The report is a small JSON file in `folder`:
//
//   {"platform":"linux","name":"SIGSEGV","time":<ms since the epoch>,"thread":<thread id>,
//    "callStackSymbols":["0x...", ...]}
//
// named "<time>-<process id>.json", written under a temporary name and renamed when complete.
// The next run reads it through "vexo/crash". Install once, early, from the main thread; the
// folder is created (private to the user) now, since nothing may allocate once a signal arrived.
bool installCrashHandler(const QString& folder);

} // namespace orvane
