#include "native/vexo/capture_permissions.h"

#include "native/vexo_core/screen_sources/x11_screen_capture.h"

namespace orvane {
namespace {

class DesktopCapturePermissions final : public CapturePermissions {
public:
    bool isGranted(CaptureFacility facility) const override {
        switch (facility) {
        case CaptureFacility::Screen:
            return screens::X11ScreenCapture::sessionReachable();
        }
        return false;
    }
};

} // namespace

std::shared_ptr<CapturePermissions> desktopCapturePermissions() {
    return std::make_shared<DesktopCapturePermissions>();
}

} // namespace orvane
