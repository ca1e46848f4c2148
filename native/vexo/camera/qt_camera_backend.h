#pragma once

#include "native/vexo/camera/camera_backend.h"

#include <QImage>

class QVideoFrame;

namespace orvane::camera {

// The machine's cameras (V4L2, through Qt Multimedia's FFmpeg backend) and its default
// microphone. Frames are turned into `QImage::Format_RGB32`; a frame that arrives while the one
// before is still being turned is dropped. Lives in the media module.
std::shared_ptr<CameraBackend> makeQtCameraBackend();

// A camera's frame (YUYV, NV12, I420, decoded MJPEG...) as `QImage::Format_RGB32`.
QImage cameraFrameImage(const QVideoFrame& frame);

} // namespace orvane::camera
