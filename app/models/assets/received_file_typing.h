#pragma once

#include <QString>

namespace tovik {

// Whether a received file may be handed to the desktop's default application. Its type is
// decided here from its contents and its name, never from the type the sender attached:
// programs, shared libraries, scripts, desktop entries and installers, and anything marked
// executable, could run what someone sent, so they are only ever shown in their folder.
bool mayOpenReceivedFile(const QString& path);

} // namespace tovik
