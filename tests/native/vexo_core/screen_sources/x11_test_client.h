/*
 * A minimal xcb client that creates, labels and destroys top-level windows on a given display. Its
 * public operations end with a round trip to the server, so once they return, another connection
 * sees their effect. They share one connection and its first screen, both obtained in the
 * constructor.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace orvane::screens::test {

// A client of the test's server that makes plain windows, as a program without a toolkit would.
class X11TestClient {
public:
    explicit X11TestClient(const QByteArray& display) {
        _connection = xcb_connect(display.constData(), nullptr);
        _screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
    }
    ~X11TestClient() { xcb_disconnect(_connection); }

    xcb_window_t makeWindow(const QByteArray& utf8Title, QRgb colour, QRect place) {
        const xcb_window_t window = xcb_generate_id(_connection);
        // QRgb carries alpha in its top byte, which the mask removes: qRgb(200, 40, 40) is
        // 0xffc82828 and becomes 0xc82828. As the background pixel it is painted by the server, so
        // the client needs no drawing code.
        const std::uint32_t values[] = {colour & 0xffffffU};
        xcb_create_window(
            _connection, XCB_COPY_FROM_PARENT, window, _screen->root,
            static_cast<std::int16_t>(place.x()), static_cast<std::int16_t>(place.y()),
            static_cast<std::uint16_t>(place.width()), static_cast<std::uint16_t>(place.height()),
            0, XCB_WINDOW_CLASS_INPUT_OUTPUT, _screen->root_visual, XCB_CW_BACK_PIXEL, values);
        setProperty(window, "_NET_WM_NAME", atom("UTF8_STRING"), 8, utf8Title.size(),
                    utf8Title.constData());
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        // The length counts units of the given format, so this is one 32-bit value, while the
        // title above is counted in bytes.
        setProperty(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(_connection, window);
        sync();
        return window;
    }

    void setClientList(const std::vector<xcb_window_t>& windows) {
        setProperty(_screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 32,
                    static_cast<std::uint32_t>(windows.size()), windows.data());
        sync();
    }

    void destroy(xcb_window_t window) {
        xcb_destroy_window(_connection, window);
        sync();
    }

private:
    xcb_atom_t atom(const char* name) {
        // The 0 in the request makes the server create an atom it does not know yet. The reply is
        // allocated by xcb and has to be freed here; without a reply the result is XCB_NONE.
        auto* reply = xcb_intern_atom_reply(
            _connection,
            xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, std::uint8_t format,
                     std::uint32_t length, const void* data) {
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, format,
                            length, data);
    }
    // Waits until the server has done everything sent so far.
    void sync() {
        // The server handles a connection's requests in order, so a reply to this one means the
        // earlier ones are done. Its content is not needed.
        std::free(
            xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    }

    xcb_connection_t* _connection;
    // Points into the setup data owned by the connection, so it must not be used after the
    // disconnect.
    xcb_screen_t* _screen;
};

} // namespace orvane::screens::test
