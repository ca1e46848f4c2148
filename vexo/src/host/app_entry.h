#pragma once

// The contract between the native host (Orvane) and the application library (App). The host
// loads libApp.so, looks up `kVexoAppEntrySymbol` and calls it once on the main thread, after the
// QApplication, the main window and the native plug-ins exist and before the event loop runs.
// Besides this call, App reaches the host only over the channels of `messenger` and paints the
// host's frames from `textures`.

#include <cstdint>

class QMainWindow;

namespace vexo {
class BinaryMessenger;
class TextureRegistry;
} // namespace vexo

extern "C" {

// Bumped whenever the layout of VexoHostContext changes; App refuses a host it does not know.
inline constexpr std::uint32_t kVexoHostAbiVersion = 3;

struct VexoHostContext {
    std::uint32_t abiVersion;
    // The window that App fills with its content; owned by the host.
    QMainWindow* mainWindow;
    // App's side of the channels to the host's plug-ins; owned by the host, alive as long as the
    // window.
    vexo::BinaryMessenger* messenger;
    // The external textures the host's plug-ins fill (video frames, camera previews); owned by
    // the host, alive as long as the window. Since version 3.
    vexo::TextureRegistry* textures;
};

// Returns 0 when the application has started; anything else makes the host exit with that code.
using VexoAppEntry = int (*)(const VexoHostContext* host);
}

inline constexpr const char* kVexoAppEntrySymbol = "tovik_app_main";
// The second entry point: the share window, fed by the host's "tovik/share_ext" channel.
inline constexpr const char* kVexoShareEntrySymbol = "tovik_share_main";
