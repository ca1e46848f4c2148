// The media engine on FFmpeg's libraries, Qt Multimedia and OpenCV: linked into the media module,
// and into the programs that use the engine's code directly.

#include "native/vexo/camera/qt_camera_backend.h"
#include "native/vexo/media_engine.h"
#include "native/vexo/video_export/ffmpeg_video_export.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo/video_player/ffmpeg_player_backend.h"
#include "native/vexo_core/camera_effects/classical_segmenter.h"
#include "native/vexo_core/camera_effects/frame_processors.h"

namespace orvane {
namespace {

// Keeps no fields of its own: each method hands its arguments to the matching FFmpeg, Qt or
// segmenter code, so callers depend on the MediaEngine interface alone.
class FfmpegMediaEngine final : public MediaEngine {
public:
    std::unique_ptr<VideoFrameSource> openVideo(const QString& path, QString* error) override {
        return openFfmpegFrameSource(path, error);
    }
    std::unique_ptr<PlayerBackend> makePlayer(AudioOutputFactory outputs) override {
        return std::make_unique<FfmpegPlayerBackend>(std::move(outputs));
    }
    std::unique_ptr<camera::MovieWriter> openMovieWriter(const QString& path,
                                                         QString* error) override {
        return camera::openFfmpegMovieWriter(path, error);
    }
    std::shared_ptr<camera::CameraBackend> makeCameraBackend() override {
        return camera::makeQtCameraBackend();
    }
    VideoExportEngine* exporter() override {
        // Built on the first call and shared by later ones; C++ makes that first construction
        // thread-safe. Callers get a borrowed pointer and must not delete it.
        static const std::unique_ptr<VideoExportEngine> engine = makeFfmpegVideoExportEngine();
        return engine.get();
    }
    std::shared_ptr<effects::CameraEffectProcessorFactory>
    makeCameraEffectProcessors(std::shared_ptr<effects::CameraCompositeLog> composites,
                               std::shared_ptr<effects::CameraMaskLog> masks) override {
        // The first argument makes segmenters rather than being one, so each call of it gives a
        // fresh object that shares no state with the others.
        return std::make_shared<effects::XCameraFrameProcessors>(
            [] { return std::make_shared<effects::ClassicalPersonSegmenter>(); },
            std::move(composites), std::move(masks), std::make_shared<effects::UptimeClock>());
    }
};

} // namespace
} // namespace orvane

// C linkage keeps the symbol name unmangled, so it can be looked up by name in a loaded module,
// and default visibility exports it even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) orvane::MediaEngine* orvane_media_engine() {
    // One engine serves all callers, who do not own it.
    static orvane::FfmpegMediaEngine engine;
    return &engine;
}
