#pragma once

#include "vexo/src/host/app_entry.h"

// The application library's second entry point, called by the share host: the share window in
// the host's main window, fed by the host's "tovik/share_ext" channel.
extern "C" __attribute__((visibility("default"))) int tovik_share_main(const VexoHostContext* host);
