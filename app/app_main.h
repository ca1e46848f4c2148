#pragma once

#include "app/shell/app_environment.h"
#include "vexo/src/host/app_entry.h"

// The application library's default entry point, called by the native host. It runs `startApp`
// with the production environment.
extern "C" __attribute__((visibility("default"))) int tovik_app_main(const VexoHostContext* host);

namespace tovik {

// The entry's steps in `host`'s window: the host's channels and pictures become the library's,
// the media host is installed, and the application's root starts in the window with
// `environment` (its messenger is the host's). 0 when the application has started; 2 for a host
// this library does not know.
int startApp(const VexoHostContext* host, AppEnvironment environment);

} // namespace tovik
