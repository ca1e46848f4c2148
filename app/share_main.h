#pragma once

#include "app/share/share_app.h"
#include "vexo/src/host/app_entry.h"

// The application library's second entry point, called by the share host: the share window in
// the host's main window, fed by the host's "tovik/share_ext" channel. It runs `startShare` with
// the build's own settings.
extern "C" __attribute__((visibility("default"))) int tovik_share_main(const VexoHostContext* host);

namespace tovik {

// The share entry's steps in `host`'s window: the picture cache and the log, the session over
// the host's channels with `settings`, the window in the program's language and look, then the
// start. 0 when the share started; 2 for a host this library does not know.
int startShare(const VexoHostContext* host, ShareHostSettings settings);

} // namespace tovik
