#include "native/vexo/media_engine.h"

#include "native/vexo/video_frame_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <mutex>

// Present when the program links the engine's code itself; the program proper leaves it out.
extern "C" orvane::MediaEngine* orvane_media_engine() __attribute__((weak));

namespace orvane {
namespace {

// The engine of the module at `path`; null (and why in `error`) when the file is missing or is
// no media module.
MediaEngine* openMediaModule(const QString& path, QString* error) {
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) {
            *error = QString::fromLocal8Bit(::dlerror());
        }
        return nullptr;
    }
    using Entry = MediaEngine* (*)();
    // The module stays open for the rest of the process: players and sources live on its code.
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "orvane_media_engine"));
    MediaEngine* engine = entry ? entry() : nullptr;
    if (!engine && error) {
        *error = QStringLiteral("%1 has no media engine").arg(path);
    }
    return engine;
}

} // namespace

MediaEngine* mediaEngine() {
    static std::once_flag opened;
    static MediaEngine* engine = nullptr;
    std::call_once(opened, [] {
        if (orvane_media_engine) {
            engine = orvane_media_engine();
            return;
        }
        const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QDir::currentPath();
        QString error;
        engine = openMediaModule(QDir(folder).filePath(QString::fromLatin1(kMediaModuleFileName)),
                                 &error);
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
