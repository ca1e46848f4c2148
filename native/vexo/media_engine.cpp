/*
 * Gives the process its one media engine, from linked code or from a module opened at run time,
 * and opens video files through it. `VideoFrameSource::open` goes through `mediaEngine`, so its
 * first call may load the module.
 */
#include "native/vexo/media_engine.h"

#include "native/vexo/program_module.h"
#include "native/vexo/video_frame_source.h"

#include <mutex>

// Present when the program links the engine's code itself; the program proper leaves it out.
extern "C" orvane::MediaEngine* orvane_media_engine() __attribute__((weak));

namespace orvane {

MediaEngine* mediaEngine() {
    static std::once_flag opened;
    static MediaEngine* engine = nullptr;
    // A failure is kept too: later calls return null without trying the module again.
    std::call_once(opened, [] {
        // A weak symbol that nothing defines has a null address, which is what this tests.
        if (orvane_media_engine) {
            engine = orvane_media_engine();
            return;
        }
        QString error;
        using Entry = MediaEngine* (*)();
        const auto entry = reinterpret_cast<Entry>(
            programModuleEntry(kMediaModuleFileName, "orvane_media_engine", &error));
        engine = entry ? entry() : nullptr;
        if (!engine) {
            qWarning("Orvane: videos cannot be read or played: %s", qPrintable(error));
        }
    });
    return engine;
}

std::unique_ptr<VideoFrameSource> VideoFrameSource::open(const QString& path, QString* error) {
    if (MediaEngine* engine = mediaEngine()) {
        return engine->openVideo(path, error);
    }
    if (error) {
        *error = QStringLiteral("the media module is missing");
    }
    return nullptr;
}

} // namespace orvane
