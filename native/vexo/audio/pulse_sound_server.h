#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <memory>

namespace orvane {

// The sound server through libpulse's asynchronous API on its own threaded main loop: PulseAudio,
// or PipeWire's pulse server. It connects when first asked (the server named by PULSE_SERVER, or
// the user's), and again after the server went away. Stream callbacks run on the loop's thread.
std::shared_ptr<audio::SoundServer> makePulseSoundServer();

} // namespace orvane
