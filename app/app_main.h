#pragma once

#include "vexo/src/host/app_entry.h"

// The application library's default entry point, called by the native host.
extern "C" __attribute__((visibility("default"))) int tovik_app_main(const VexoHostContext* host);
