#pragma once

#include "native/vexo_core/screen_sources/x11_screen_capture.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
#include <xcb/xcb.h>

namespace orvane::screens {

template <typename T> struct XcbFreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
// xcb hands out replies and errors allocated with malloc.
template <typename T> using XcbReply = std::unique_ptr<T, XcbFreeDeleter<T>>;

inline ScreenSourceError thumbnailFailed(const QString& text) {
    return ScreenSourceError(ScreenSourceError::Kind::ThumbnailFailed, text);
}

// The connection to the X server and what it was found to offer, shared by the capture and the
// pool's workers: the listing reads the displays and windows, the grabbing cuts their images.
struct X11ScreenCapture::Server {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    bool hasComposite = false;
    bool hasMonitors = false;

    xcb_atom_t clientList = XCB_NONE;
    xcb_atom_t wmName = XCB_NONE;
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t wmPid = XCB_NONE;
    xcb_atom_t windowType = XCB_NONE;
    xcb_atom_t desktopType = XCB_NONE;

    // The latest listing, which captures are cut from: each display's place on the root window,
    // and the windows listed.
    std::mutex listingLock;
    std::map<QString, QRect> displays;
    std::set<xcb_window_t> windows;

    ~Server() {
        if (connection) {
            xcb_disconnect(connection);
        }
    }

    xcb_atom_t atom(const char* name) const {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name,
                                                xcb_atom_t type,
                                                std::uint32_t longLength = 4096) const {
        return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, type, 0, longLength),
            nullptr));
    }

    // What the server offers and the atoms in use, asked once, on the first worker that needs
    // them, so that opening a capture costs the main thread only the connection.
    std::once_flag learned;
    void learn();

    std::vector<ScreenSource> listDisplays(std::map<QString, QRect>& places) const;
    std::vector<ScreenSource> listWindows(std::set<xcb_window_t>& listed) const;
    std::optional<ScreenSource> windowSource(xcb_window_t window, bool needsTitle) const;
    QImage grab(xcb_drawable_t drawable, QRect area) const;
    QImage captureWindow(xcb_window_t window) const;
};

} // namespace orvane::screens
