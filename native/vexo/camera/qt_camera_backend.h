#pragma once

#include "native/vexo/camera/camera_backend.h"

namespace orvane::camera {

// The machine's cameras (V4L2, through Qt Multimedia's FFmpeg backend) and its default
// microphone. Frames are turned into `QImage::Format_RGB32`; a frame that arrives while the one
// before is still being turned is dropped. Lives in the media module.
std::shared_ptr<CameraBackend> makeQtCameraBackend();

} // namespace orvane::camera
