#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <memory>

namespace orvane {

// The capture checks of the audio plug-ins. This desktop asks the user no such question, so the
// answer follows what exists: the microphone when the server has an input other than a monitor,
// the system's sound when the server answers. Tests put a refusing one in its place.
class AudioPermissions {
public:
    virtual ~AudioPermissions() = default;
    // Main thread.
    virtual bool microphone() = 0;
    virtual bool systemSound() = 0;
};

std::shared_ptr<AudioPermissions>
makeServerAudioPermissions(std::shared_ptr<audio::SoundServer> server);

} // namespace orvane
