#pragma once

// The camera screen as the application opens it: photos come back upright as WebP in the
// private temporary folder's compose folder, videos as the plug-in's MP4.

#include "vexo/src/media/camera/camera_page.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tovik {

// The plug-in's JPEG turned upright and encoded as WebP (quality 80) in `folder`, its path;
// the JPEG is deleted once the WebP exists, or once it is clear that none will. The JPEG is read
// and decoded off the UI thread, with the checks and limits of every picture decoded here. Fails
// with std::runtime_error when the JPEG does not decode (cut short, beyond the limits) or the
// encoder gives nothing.
QCoro::Task<QString> normalizeCameraCapture(vexo::CaptureRecord record, QString folder);

// Pushes the camera screen through the media host; `onResult` receives the photo or video
// (the compose page takes it from there). Opened from the picker's live `cell`, the preview
// flies out of it. `filter` limits it to photos or to videos.
vexo::ScreenFuture<vexo::XMediaPtr>
openCameraScreen(std::function<void(vexo::XMediaPtr)> onResult,
                 vexo::CameraSession* session = nullptr, vexo::XCameraBackend* backend = nullptr,
                 vexo::CameraCellSource* cell = nullptr,
                 vexo::CameraFilter filter = vexo::CameraFilter::any);

} // namespace tovik
