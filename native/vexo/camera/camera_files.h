#pragma once

#include "native/vexo/camera/camera_backend.h"

#include <QImage>
#include <QString>

#include <variant>

namespace orvane::camera {

// A new name in the camera's private folder: "vexo_camera_" + an upper-case UUID + `suffix`
// (".jpg", ".mp4"). Nothing when the folder cannot be made private.
std::variant<QString, CameraError> newCameraFile(const QString& folder, const QString& suffix);

// Writes `frame` as a JPEG of quality 90 without metadata under a new name; its path, or why
// not. `diagnostic` is told the size written.
std::variant<QString, CameraError> writeStill(const QImage& frame, const QString& folder,
                                              const std::function<void(QString)>& diagnostic);

} // namespace orvane::camera
