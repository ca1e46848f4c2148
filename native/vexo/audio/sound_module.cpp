#include "native/vexo/audio/sound_module.h"

#include "native/vexo/program_module.h"
#include "native/vexo_core/audio/deferred_sound_server.h"

// Present when the program links the server's code itself; the program proper leaves it out.
extern "C" void orvane_make_sound_server(std::shared_ptr<orvane::audio::SoundServer>* server)
    __attribute__((weak));

namespace orvane {

std::shared_ptr<audio::SoundServer> makeProgramSoundServer() {
    return std::make_shared<audio::DeferredSoundServer>(
        [](QString& error) -> std::shared_ptr<audio::SoundServer> {
            using Entry = void (*)(std::shared_ptr<audio::SoundServer>*);
            Entry entry = orvane_make_sound_server;
            if (!entry) {
                entry = reinterpret_cast<Entry>(
                    programModuleEntry(kSoundModuleFileName, "orvane_make_sound_server", &error));
            }
            if (!entry) {
                qWarning("Orvane: no sound: %s", qPrintable(error));
                return nullptr;
            }
            std::shared_ptr<audio::SoundServer> server;
            entry(&server);
            return server;
        });
}

} // namespace orvane
