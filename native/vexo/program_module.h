#pragma once

#include <QString>

namespace orvane {

// The entry `entry` of the module `fileName` beside the program (beside the working folder when
// there is no application object), opened for the rest of the process: what the module made
// lives on its code. Null, with why in `error`, when the file is missing or has no such entry.
void* programModuleEntry(const char* fileName, const char* entry, QString* error);

} // namespace orvane
