#pragma once

#include <functional>
#include <memory>

namespace orvane {

enum class CaptureFacility { Screen, Camera, Microphone };

// The one place Orvane's plug-ins ask whether they may capture. This desktop asks the user no
// such question, so the desktop's provider grants where the facility exists and a request
// answers the same as the check; tests install one that refuses.
class CapturePermissions {
public:
    virtual ~CapturePermissions() = default;
    virtual bool isGranted(CaptureFacility facility) const = 0;
    virtual bool request(CaptureFacility facility) { return isGranted(facility); }
};

// Screens: an X11 session that answers. Cameras: refused only when video devices exist and this
// user may open none of them. Microphones: granted when `microphonePresent` finds an input
// (without one, or without the check, refused: a video then records without sound and the
// camera says so).
std::shared_ptr<CapturePermissions>
desktopCapturePermissions(std::function<bool()> microphonePresent = {});

} // namespace orvane
