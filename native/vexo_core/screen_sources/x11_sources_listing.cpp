/*
 * Builds the lists of displays and windows by asking the X server, waiting for each reply in turn.
 * Displays come from the RandR monitors, with the root screen as fallback. Windows are first
 * gathered as candidates and then passed one at a time through windowSource(), which may reject
 * them. Each listing also fills its out parameter with the entries it returns, against which
 * captures later check their ids. The flags and atoms of the Server are read here, so learn() must
 * have run before.
 */
#include "native/vexo_core/screen_sources/x11_server.h"

#include <QFile>

#include <algorithm>
#include <xcb/randr.h>

namespace orvane::screens {

namespace {

// The name in the reply has no terminating zero, so its length is passed along. A failed request
// gives an empty string, which listDisplays() replaces with a made-up title.
QString atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                             xcb_get_atom_name_name_length(reply.get()));
}

QByteArray propertyBytes(const xcb_get_property_reply_t* reply) {
    // The format is the number of bits per element. An absent property has format 0, so it ends as
    // empty here, just like a failed request.
    if (!reply || reply->format != 8) {
        return {};
    }
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

std::vector<std::uint32_t> propertyWords(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    // The length is counted in bytes: 12 bytes make 12 / 4 = 3 words. The words are copied because
    // they lie inside the reply, which its owner frees.
    return std::vector<std::uint32_t>(words, words + xcb_get_property_value_length(reply) / 4);
}

// The program behind a process id, as the kernel names it.
std::optional<QString> processName(std::uint32_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // A process that has ended gives nullopt, which lets windowSource() fall back to WM_CLASS.
    if (!comm.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

} // namespace

std::vector<ScreenSource>
X11ScreenCapture::Server::listDisplays(std::map<QString, QRect>& places) const {
    std::vector<ScreenSource> sources;
    if (hasMonitors) {
        XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* monitor = it.data;
                // The id is the monitor's first output, so a monitor without outputs has nothing
                // to be named by.
                if (xcb_randr_monitor_info_outputs_length(monitor) < 1) {
                    continue;
                }
                const QString id = QString::number(xcb_randr_monitor_info_outputs(monitor)[0]);
                QString title =
                    monitor->name != XCB_NONE ? atomName(connection, monitor->name) : QString();
                if (title.trimmed().isEmpty()) {
                    title = QStringLiteral("Display ") + id;
                }
                // The place is in root window coordinates, since a display is later cut from the
                // root: a monitor right of one 1920 pixels wide starts at x = 1920.
                places[id] = QRect(monitor->x, monitor->y, monitor->width, monitor->height);
                sources.push_back({ScreenSourceKind::Display, id, title, std::nullopt,
                                   monitor->width, monitor->height});
            }
        }
    }
    // Also reached when RandR answered but gave no usable monitor, so the result holds at least
    // one display.
    if (sources.empty()) {
        const QString id = QString::number(screen->root);
        places[id] = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        sources.push_back({ScreenSourceKind::Display, id, QStringLiteral("Display ") + id,
                           std::nullopt, screen->width_in_pixels, screen->height_in_pixels});
    }
    return sources;
}

std::optional<ScreenSource> X11ScreenCapture::Server::windowSource(xcb_window_t window,
                                                                   bool needsTitle) const {
    // A window that vanished answers nothing here; it is left out.
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        return std::nullopt;
    }
    if (windowType != XCB_NONE) {
        const auto types = propertyWords(property(window, windowType, XCB_ATOM_ATOM).get());
        // A window may state several types, so the whole list is searched and not just its first
        // entry.
        if (std::find(types.begin(), types.end(), desktopType) != types.end()) {
            return std::nullopt;
        }
    }
    QString title;
    // The UTF-8 name wins. If it is missing, empty or of another type, its bytes come back empty
    // and WM_NAME is read with any type; the type it then reports decides between UTF-8 and
    // Latin-1.
    if (const QByteArray name = propertyBytes(property(window, wmName, utf8String).get());
        !name.isEmpty()) {
        title = QString::fromUtf8(name);
    } else if (auto legacy = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)) {
        const QByteArray bytes = propertyBytes(legacy.get());
        title = legacy->type == utf8String ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    if (needsTitle && title.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> application;
    if (const auto pid = propertyWords(property(window, wmPid, XCB_ATOM_CARDINAL).get());
        !pid.empty()) {
        application = processName(pid.front());
    }
    if (!application) {
        // WM_CLASS holds the instance and the class, each ending in a zero byte.
        const QList<QByteArray> parts =
            propertyBytes(property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).get()).split('\0');
        // The bytes "xterm\0XTerm\0" split into "xterm", "XTerm" and an empty part, so the class
        // "XTerm" is taken. value() gives an empty array for a missing index, so a property with a
        // single part falls back to that part.
        const QByteArray& name = parts.value(1).isEmpty() ? parts.value(0) : parts.value(1);
        if (!name.isEmpty()) {
            application = QString::fromLatin1(name);
        }
    }
    return ScreenSource{ScreenSourceKind::Window, QString::number(window), title,
                        std::move(application),   geometry->width,         geometry->height};
}

std::vector<ScreenSource>
X11ScreenCapture::Server::listWindows(std::set<xcb_window_t>& listed) const {
    std::vector<xcb_window_t> candidates;
    bool fromWindowManager = false;
    // The length is counted in 32-bit units, so 1 << 16 leaves room for 65536 windows. An empty
    // list still has the type WINDOW and counts as an answer; an absent property has no type and
    // leads to the window tree.
    if (auto reply = property(screen->root, clientList, XCB_ATOM_WINDOW, 1 << 16);
        reply && reply->type == XCB_ATOM_WINDOW) {
        for (const std::uint32_t window : propertyWords(reply.get())) {
            candidates.push_back(window);
        }
        fromWindowManager = true;
    } else {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
        // Without the tree there is nothing to list, so the whole listing fails. A single child
        // that vanishes merely gives no attributes below and is skipped.
        if (!tree) {
            throw ScreenSourceError(ScreenSourceError::Kind::EnumerationFailed,
                                    QStringLiteral("the root window cannot be read"));
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr));
            // Menus and tooltips bypass the window manager (override-redirect): not shareable.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                !attributes->override_redirect) {
                candidates.push_back(children[i]);
            }
        }
    }
    std::vector<ScreenSource> sources;
    for (const xcb_window_t window : candidates) {
        // A title is required only of candidates from the window tree. A rejected window does not
        // enter the set either, so its id cannot be captured later.
        if (auto source = windowSource(window, !fromWindowManager)) {
            listed.insert(window);
            sources.push_back(std::move(*source));
        }
    }
    return sources;
}

} // namespace orvane::screens
