#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <QString>

#include <memory>

namespace orvane {

class PulseLoop;

// A mono float stream at 16 kHz to the default sink, opened and ready, reporting every 20 ms how
// far the server has read it; null with the reason in `error` when it cannot be opened.
std::unique_ptr<audio::PlaybackStream> openPulsePlayback(std::shared_ptr<PulseLoop> loop,
                                                         audio::PlaybackCallbacks callbacks,
                                                         QString& error);

} // namespace orvane
