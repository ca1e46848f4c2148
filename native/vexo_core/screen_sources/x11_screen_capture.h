#pragma once

#include "native/vexo_core/screen_sources/screen_source.h"

#include <QByteArray>

#include <memory>

namespace orvane::screens {

// Displays and windows of an X11 server through xcb. Displays are the RandR monitors (id: the
// monitor's first output), or the root screen when RandR lists none; windows are the window
// manager's client list, or without one the mapped top-level windows that have a title, leaving
// out desktop windows. X11 cannot capture at a reduced size: images come at the source's own
// size, a window's from its own pixmap through Composite where the server has it (so windows
// above it do not show), else cut from the screen. Every call to the server runs on the shared
// thread pool; an X error (a window that vanished) fails that one capture and nothing else.
class X11ScreenCapture final : public ScreenCapturing {
public:
    // Connects to `display` (the session's own when empty). None when no X11 server answers, or
    // when the session's own display belongs to a Wayland session, where XWayland shows only the
    // X11 programs' windows.
    static std::shared_ptr<X11ScreenCapture> open(const QByteArray& display = {});

    // Whether the session has screens to capture: an X11 session that answers.
    static bool sessionReachable();

    ~X11ScreenCapture() override;

    QCoro::Task<std::vector<ScreenSource>> shareableSources() override;
    QCoro::Task<QImage> captureImage(ScreenSource source, int width, int height) override;

    struct Server;

private:
    explicit X11ScreenCapture(std::shared_ptr<Server> server) : _server(std::move(server)) {}

    std::shared_ptr<Server> _server;
};

} // namespace orvane::screens
