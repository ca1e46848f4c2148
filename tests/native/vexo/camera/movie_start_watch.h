#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/camera/x_camera.h"
#include "vexo/src/media/camera/camera_session.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvane::test {

// Follows a camera session's camera and notes when its recorder writes a movie's first frame,
// which the plug-in tells as a diagnostic line as it happens: on a busy machine that can be a
// while after the start of the recording was answered. The session may end first.
class MovieStartWatch {
public:
    explicit MovieStartWatch(vexo::CameraSession& session) : _session(vexo::weak(&session)) {
        _listener = session.addListener([this] { follow(_session->controller()); });
        follow(session.controller());
    }
    ~MovieStartWatch() {
        if (vexo::CameraSession* session = _session.get()) {
            session->removeListener(_listener);
        }
    }
    MovieStartWatch(const MovieStartWatch&) = delete;
    MovieStartWatch& operator=(const MovieStartWatch&) = delete;

    bool started() const { return _started; }

private:
    void follow(vexo::XCameraController* camera) {
        if (!camera || !camera->handle() || camera->handle() == _handle) {
            return;
        }
        _handle = camera->handle();
        _events = vexo::XCameraBackend::instance().events(
            *_handle,
            [this](const vexo::XCameraEvent& event) {
                const auto* line = std::get_if<vexo::XCameraDiagnostic>(&event);
                _started = _started || (line && line->message.startsWith(u"startSession at"));
            },
            [](const QString&) {});
    }

    vexo::Weak<vexo::CameraSession> _session;
    vexo::ListenerId _listener{};
    std::optional<std::int64_t> _handle;
    vexo::EventSubscription _events;
    bool _started = false;
};

} // namespace orvane::test
