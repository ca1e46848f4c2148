/*
 * Opens an X11 connection and runs listing and capturing on worker threads around one shared
 * Server. open() connects and finds the screen; the first worker then runs learn(), which must
 * finish before the extension flags and atoms are read. shareableSources() stores what it listed
 * under listingLock, and captureImage() accepts only ids found there, so a listing has to come
 * before a capture. Each worker holds its own reference to the Server, which keeps the connection
 * open even if the capture object is dropped meanwhile.
 */
#include "native/vexo_core/screen_sources/x11_screen_capture.h"

#include "native/vexo_core/screen_sources/off_main_thread.h"
#include "native/vexo_core/screen_sources/x11_server.h"

#include <xcb/composite.h>
#include <xcb/randr.h>

namespace orvane::screens {

void X11ScreenCapture::Server::learn() {
    // Concurrent callers wait here until the first has finished, so the flags and atoms can
    // afterwards be read without a lock.
    std::call_once(learned, [this] {
        if (const auto* randr = xcb_get_extension_data(connection, &xcb_randr_id);
            randr && randr->present) {
            XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
                connection, xcb_randr_query_version(connection, 1, 5), nullptr));
            // Monitors came with RandR 1.5. A server that answers 1.4, or not at all, leaves this
            // false, and the listing falls back to the root screen.
            hasMonitors = version && (version->major_version > 1 ||
                                      (version->major_version == 1 && version->minor_version >= 5));
        }
        if (const auto* composite = xcb_get_extension_data(connection, &xcb_composite_id);
            composite && composite->present) {
            XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
                connection, xcb_composite_query_version(connection, 0, 4), nullptr));
            // Naming a window's pixmap came with version 0.2.
            hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
        }
        // atom() also creates names that nobody has used yet, so XCB_NONE remains only where a
        // request failed.
        clientList = atom("_NET_CLIENT_LIST");
        wmName = atom("_NET_WM_NAME");
        utf8String = atom("UTF8_STRING");
        wmPid = atom("_NET_WM_PID");
        windowType = atom("_NET_WM_WINDOW_TYPE");
        desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    });
}

std::shared_ptr<X11ScreenCapture> X11ScreenCapture::open(const QByteArray& display) {
    // The Wayland test applies only to the session's own display; a display given by name is tried
    // in either kind of session.
    if (display.isEmpty()) {
        if (qgetenv("XDG_SESSION_TYPE") == "wayland" ||
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            return nullptr;
        }
    }
    auto server = std::make_shared<Server>();
    int screenNumber = 0;
    server->connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected; the Server's destructor does so on this return.
    if (xcb_connection_has_error(server->connection)) {
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(server->connection));
    // The screen number comes from the display name: ":0.1" gives 1, so one step is taken. With
    // too few screens the iterator runs out and rem is 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return nullptr;
    }
    server->screen = screens.data;

    return std::shared_ptr<X11ScreenCapture>(new X11ScreenCapture(std::move(server)));
}

bool X11ScreenCapture::sessionReachable() {
    return open() != nullptr;
}

X11ScreenCapture::~X11ScreenCapture() = default;

// The work is named and started before it is awaited: g++ 12 destroys a temporary of a co_await
// expression twice, which here released a reference to the server that was never taken.
QCoro::Task<std::vector<ScreenSource>> X11ScreenCapture::shareableSources() {
    auto work = [server = _server] {
        server->learn();
        // Collected aside and stored once both listings are done: if listWindows() throws, the
        // previous listing stays in force, and the lock is not held while the server is asked.
        std::map<QString, QRect> places;
        std::set<xcb_window_t> windows;
        std::vector<ScreenSource> listed = server->listDisplays(places);
        std::vector<ScreenSource> windowSources = server->listWindows(windows);
        listed.insert(listed.end(), std::make_move_iterator(windowSources.begin()),
                      std::make_move_iterator(windowSources.end()));
        const std::lock_guard lock(server->listingLock);
        server->displays = std::move(places);
        server->windows = std::move(windows);
        return listed;
    };
    auto listing = offMainThread(std::move(work));
    std::vector<ScreenSource> sources = co_await std::move(listing);
    co_return sources;
}

QCoro::Task<QImage> X11ScreenCapture::captureImage(ScreenSource source, int, int) {
    auto work = [server = _server, source = std::move(source)] {
        server->learn();
        if (source.kind == ScreenSourceKind::Display) {
            QRect place;
            {
                // The lock covers just the copy of the rectangle, so a slow grab does not hold up
                // a new listing.
                const std::lock_guard lock(server->listingLock);
                const auto found = server->displays.find(source.id);
                if (found == server->displays.end()) {
                    throw thumbnailFailed(QStringLiteral("display ") + source.id);
                }
                place = found->second;
            }
            return server->grab(server->screen->root, place);
        }
        bool ok = false;
        // An id that is not a number clears ok, which skips the lookup and ends in the same error
        // as a window that was not listed.
        const auto window = static_cast<xcb_window_t>(source.id.toUInt(&ok));
        {
            const std::lock_guard lock(server->listingLock);
            ok = ok && server->windows.count(window) > 0;
        }
        if (!ok) {
            throw thumbnailFailed(QStringLiteral("window ") + source.id);
        }
        return server->captureWindow(window);
    };
    auto capturing = offMainThread(std::move(work));
    QImage image = co_await std::move(capturing);
    co_return image;
}

} // namespace orvane::screens
