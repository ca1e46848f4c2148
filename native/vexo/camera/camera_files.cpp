/*
 * Names new files in the camera's private folder and writes stills there as JPEG. A still goes
 * through the same naming step as any other camera file, then through an exclusive create, and
 * results in either its path or a CameraError.
 */
#include "native/vexo/camera/camera_files.h"

#include "native/vexo/data_root.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::camera {

// Only makes the name, after the folder check has passed; the file itself is created by whoever
// writes to it. The random UUID keeps names from colliding.
std::variant<QString, CameraError> newCameraFile(const QString& folder, const QString& suffix) {
    if (auto refused = ensurePrivateFolder(folder)) {
        return CameraError{-3, *refused};
    }
    const QString name = QStringLiteral("vexo_camera_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix;
    return QDir(folder).filePath(name);
}

std::variant<QString, CameraError> writeStill(const QImage& frame, const QString& folder,
                                              const std::function<void(QString)>& diagnostic) {
    if (frame.isNull()) {
        return CameraError{-2, QStringLiteral("No CGImage data")};
    }
    auto made = newCameraFile(folder, QStringLiteral(".jpg"));
    if (auto* error = std::get_if<CameraError>(&made)) {
        return *error;
    }
    const QString path = std::get<QString>(made);
    diagnostic(QStringLiteral("photo: %1x%2 (cgImageRepresentation, no EXIF)")
                   .arg(frame.width())
                   .arg(frame.height()));
    // An exclusive, unfollowed create: nothing planted under the name is written through.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor once it has opened it. When that open
    // fails, the descriptor still belongs to this function and is closed by hand.
    if (descriptor < 0 || !file.open(descriptor, QIODevice::WriteOnly, QFile::AutoCloseHandle)) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return CameraError{-3, QStringLiteral("Failed to create JPEG destination")};
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(90);
    // A failed write can leave part of a JPEG behind, so the file is closed and removed before the
    // error is returned.
    if (!writer.write(frame)) {
        file.close();
        QFile::remove(path);
        return CameraError{-4, QStringLiteral("Failed to finalize JPEG")};
    }
    return path;
}

} // namespace orvane::camera
