// The sound server on libpulse: linked into the sound module, and into the programs that use
// the server's code directly.

#include "native/vexo/audio/pulse_sound_server.h"
#include "native/vexo/audio/sound_module.h"

extern "C" __attribute__((visibility("default"))) void
orvane_make_sound_server(std::shared_ptr<orvane::audio::SoundServer>* server) {
    *server = orvane::makePulseSoundServer();
}
