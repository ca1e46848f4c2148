#pragma once

#include <QString>

namespace tovik {

// The folder that holds device.db, the account databases, their upload folders and the boot
// files ($XDG_DATA_HOME/Tovik). Created (owner-only) when missing.
QString appDataRoot();

// The folder of the shared file cache ($XDG_CACHE_HOME/Tovik). Created when missing.
QString appCacheRoot();

} // namespace tovik
