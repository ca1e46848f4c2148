#pragma once

#include "native/vexo_core/audio/resampler.h"
#include "native/vexo_core/audio/sound_server.h"

#include <memory>

namespace orvane {

// The program's sound server. libpulse and the codec libraries under it cost every start more
// than a MiB while only sound needs them: the program keeps the server's code in a module of its
// own (libOrvaneSound.so beside the program) and opens it when the server is first asked
// something. Programs that link the server's code themselves (tests) use that copy.
std::shared_ptr<audio::SoundServer> makeProgramSoundServer();

// The resamplers of captured sound, on libswresample (swr_resampler.h): from the same module,
// opened by the first capture.
std::unique_ptr<audio::Resampler> makeProgramResampler(const audio::SampleSpec& spec);

inline constexpr const char* kSoundModuleFileName = "libOrvaneSound.so";

} // namespace orvane

// Makes a server on libpulse into `server`; defined where that code is linked.
extern "C" void orvane_make_sound_server(std::shared_ptr<orvane::audio::SoundServer>* server);
