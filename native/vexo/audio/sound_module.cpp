#include "native/vexo/audio/sound_module.h"

#include "native/vexo/audio/swr_resampler.h"
#include "native/vexo/program_module.h"
#include "native/vexo_core/audio/deferred_sound_server.h"

// Present when the program links the server's code itself; the program proper leaves it out.
extern "C" void orvane_make_sound_server(std::shared_ptr<orvane::audio::SoundServer>* server)
    __attribute__((weak));
extern "C" void orvane_make_resampler(const orvane::audio::SampleSpec* spec,
                                      std::unique_ptr<orvane::audio::Resampler>* resampler)
    __attribute__((weak));

namespace orvane {
namespace {

// The entry `name` of the program's own copy (`linked`, null when it has none) or of the module.
template <typename Entry> Entry soundEntry(Entry linked, const char* name, QString& error) {
    return linked ? linked
                  : reinterpret_cast<Entry>(programModuleEntry(kSoundModuleFileName, name, &error));
}

} // namespace

std::shared_ptr<audio::SoundServer> makeProgramSoundServer() {
    return std::make_shared<audio::DeferredSoundServer>(
        [](QString& error) -> std::shared_ptr<audio::SoundServer> {
            const auto entry =
                soundEntry(orvane_make_sound_server, "orvane_make_sound_server", error);
            if (!entry) {
                qWarning("Orvane: no sound: %s", qPrintable(error));
                return nullptr;
            }
            std::shared_ptr<audio::SoundServer> server;
            entry(&server);
            return server;
        });
}

std::unique_ptr<audio::Resampler> makeProgramResampler(const audio::SampleSpec& spec) {
    // Opened once: every capture after the first finds the entry at hand.
    static const auto entry = [] {
        QString error;
        const auto found = soundEntry(orvane_make_resampler, "orvane_make_resampler", error);
        if (!found) {
            qWarning("Orvane: no resampler for captured sound: %s", qPrintable(error));
        }
        return found;
    }();
    std::unique_ptr<audio::Resampler> resampler;
    if (entry) {
        entry(&spec, &resampler);
    }
    return resampler;
}

} // namespace orvane
