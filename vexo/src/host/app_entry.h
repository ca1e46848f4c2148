#pragma once

// The contract between the native host (Orvane) and the application library (App). The host
// loads libApp.so, looks up `kVexoAppEntrySymbol` and calls it once on the main thread, after the
// QApplication and the main window exist and before the event loop runs.

#include <cstdint>

class QMainWindow;

extern "C" {

// Bumped whenever the layout of VexoHostContext changes; App refuses a host it does not know.
inline constexpr std::uint32_t kVexoHostAbiVersion = 1;

struct VexoHostContext {
    std::uint32_t abiVersion;
    // The window that App fills with its content; owned by the host.
    QMainWindow* mainWindow;
};

// Returns 0 when the application has started; anything else makes the host exit with that code.
using VexoAppEntry = int (*)(const VexoHostContext* host);
}

inline constexpr const char* kVexoAppEntrySymbol = "tovik_app_main";
