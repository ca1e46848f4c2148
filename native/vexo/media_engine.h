#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"
#include "native/vexo/video_export/video_export_engine.h"
#include "native/vexo/video_player/audio_output.h"
#include "native/vexo/video_player/player_backend.h"

#include <QString>

#include <memory>

namespace orvane {

namespace effects {
class CameraCompositeLog;
class CameraEffectProcessorFactory;
class CameraMaskLog;
} // namespace effects

class VideoFrameSource;

// What reads and plays videos, on FFmpeg's libraries and Qt Multimedia, with the camera and its
// effects. Those libraries and the
// hundred more they pull in would cost every start about 30 MiB and a large share of its time,
// while only a video needs them: the program keeps this code in a module of its own
// (libOrvaneMedia.so beside the program) and opens it when the first video is met. Programs that
// link the engine's code themselves (tests, benchmarks) use that copy and open no module.
class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    // Nothing when the file cannot be opened, has no video stream, or its stream is refused.
    virtual std::unique_ptr<VideoFrameSource> openVideo(const QString& path, QString* error) = 0;
    // The player that plays for real; `outputs` makes its sound output (the desktop's device
    // when empty).
    virtual std::unique_ptr<PlayerBackend> makePlayer(AudioOutputFactory outputs) = 0;
    // The writer of one camera movie at `path`; nothing, with `error` set, when it cannot start.
    virtual std::unique_ptr<camera::MovieWriter> openMovieWriter(const QString& path,
                                                                 QString* error) = 0;
    // The machine's cameras and microphone through Qt Multimedia.
    virtual std::shared_ptr<camera::CameraBackend> makeCameraBackend() = 0;
    // The one exporter of the process, made on the first call.
    virtual VideoExportEngine* exporter() = 0;
    // The camera effects' processors, on OpenCV: they only ever run on this engine's camera
    // frames, and their libraries would cost every start several MiB.
    virtual std::shared_ptr<effects::CameraEffectProcessorFactory>
    makeCameraEffectProcessors(std::shared_ptr<effects::CameraCompositeLog> composites,
                               std::shared_ptr<effects::CameraMaskLog> masks) = 0;
};

// The engine: the linked one, else the module beside the program, opened on the first call (from
// any thread). Null when the module cannot be opened; why is logged once.
MediaEngine* mediaEngine();

// The module's file name, looked for beside the program.
inline constexpr const char* kMediaModuleFileName = "libOrvaneMedia.so";

} // namespace orvane

// The engine of the code that reads and plays videos; defined where that code is linked.
extern "C" orvane::MediaEngine* orvane_media_engine();
