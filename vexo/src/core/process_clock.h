#pragma once

#include <QtGlobal>

namespace vexo {

// Milliseconds since this process started, from the kernel's record of its start (10 ms
// resolution); -1 when unknown. Start-up diagnostics report against it, so that their figures
// include what ran before `main`.
qint64 millisecondsSinceProcessStart();

} // namespace vexo
