/*
 * Answers each permission question by probing the desktop at that moment; no answer is kept, so a
 * device plugged in later counts at the next call.
 */
#include "native/vexo/capture_permissions.h"

#include "native/vexo_core/screen_sources/x11_screen_capture.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace orvane {
namespace {

// No video device at all is no refusal: the camera screen says that no camera was found.
bool videoDevicesUsable() {
    // Device nodes are neither regular files nor folders, so the listing finds them only with the
    // System filter.
    const QStringList devices =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    if (devices.isEmpty()) {
        return true;
    }
    // One node open for reading and writing is enough: with video0 refused and video1 allowed, the
    // camera is granted.
    return std::any_of(devices.begin(), devices.end(), [](const QString& name) {
        return ::access(QFile::encodeName(QStringLiteral("/dev/") + name).constData(),
                        R_OK | W_OK) == 0;
    });
}

class DesktopCapturePermissions final : public CapturePermissions {
public:
    explicit DesktopCapturePermissions(std::function<bool()> microphonePresent)
        : _microphonePresent(std::move(microphonePresent)) {}

    bool isGranted(CaptureFacility facility) const override {
        switch (facility) {
        case CaptureFacility::Screen:
            return screens::X11ScreenCapture::sessionReachable();
        case CaptureFacility::Camera:
            return videoDevicesUsable();
        case CaptureFacility::Microphone:
            // Calling an empty std::function throws, so its presence is tested first.
            return _microphonePresent && _microphonePresent();
        }
        // Reached only by a value outside the enumeration.
        return false;
    }

private:
    std::function<bool()> _microphonePresent;
};

} // namespace

std::shared_ptr<CapturePermissions>
desktopCapturePermissions(std::function<bool()> microphonePresent) {
    return std::make_shared<DesktopCapturePermissions>(std::move(microphonePresent));
}

} // namespace orvane
