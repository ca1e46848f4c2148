#include "native/vexo_core/screen_sources/x11_screen_capture.h"

#include "native/vexo_core/screen_sources/off_main_thread.h"

#include <QFile>
#include <QRect>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_image.h>

namespace orvane::screens {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
// xcb hands out replies and errors allocated with malloc.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

ScreenSourceError thumbnailFailed(const QString& text) {
    return ScreenSourceError(ScreenSourceError::Kind::ThumbnailFailed, text);
}

} // namespace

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
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name),
            nullptr));
        return reply ? reply->atom : XCB_NONE;
    }

    Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                             std::uint32_t longLength = 4096) const {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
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

namespace {

QString atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply) {
        return {};
    }
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()),
                             xcb_get_atom_name_name_length(reply.get()));
}

QByteArray propertyBytes(const xcb_get_property_reply_t* reply) {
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
    return std::vector<std::uint32_t>(words, words + xcb_get_property_value_length(reply) / 4);
}

// The program behind a process id, as the kernel names it.
std::optional<QString> processName(std::uint32_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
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
        Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* monitor = it.data;
                if (xcb_randr_monitor_info_outputs_length(monitor) < 1) {
                    continue;
                }
                const QString id = QString::number(xcb_randr_monitor_info_outputs(monitor)[0]);
                QString title =
                    monitor->name != XCB_NONE ? atomName(connection, monitor->name) : QString();
                if (title.trimmed().isEmpty()) {
                    title = QStringLiteral("Display ") + id;
                }
                places[id] = QRect(monitor->x, monitor->y, monitor->width, monitor->height);
                sources.push_back({ScreenSourceKind::Display, id, title, std::nullopt,
                                   monitor->width, monitor->height});
            }
        }
    }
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
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        return std::nullopt;
    }
    if (windowType != XCB_NONE) {
        const auto types = propertyWords(property(window, windowType, XCB_ATOM_ATOM).get());
        if (std::find(types.begin(), types.end(), desktopType) != types.end()) {
            return std::nullopt;
        }
    }
    QString title;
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
    if (auto reply = property(screen->root, clientList, XCB_ATOM_WINDOW, 1 << 16);
        reply && reply->type == XCB_ATOM_WINDOW) {
        for (const std::uint32_t window : propertyWords(reply.get())) {
            candidates.push_back(window);
        }
        fromWindowManager = true;
    } else {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
        if (!tree) {
            throw ScreenSourceError(ScreenSourceError::Kind::EnumerationFailed,
                                    QStringLiteral("the root window cannot be read"));
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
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
        if (auto source = windowSource(window, !fromWindowManager)) {
            listed.insert(window);
            sources.push_back(std::move(*source));
        }
    }
    return sources;
}

QImage X11ScreenCapture::Server::grab(xcb_drawable_t drawable, QRect area) const {
    if (area.isEmpty()) {
        throw thumbnailFailed(QStringLiteral("nothing to capture"));
    }
    xcb_image_t* raw =
        xcb_image_get(connection, drawable, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP);
    if (!raw) {
        throw thumbnailFailed(QStringLiteral("the server gave no image"));
    }
    std::unique_ptr<xcb_image_t, void (*)(xcb_image_t*)> image(raw, xcb_image_destroy);
    QImage out(image->width, image->height, QImage::Format_RGB32);
    if (image->bpp == 32 && image->byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        for (int y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(image->data + y * image->stride);
            for (int x = 0; x < image->width; ++x) {
                row[x] = source[x] | 0xff000000U;
            }
        }
        return out;
    }
    // Other pixel layouts, through the root visual's masks.
    const xcb_visualtype_t* visual = nullptr;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                visual = visuals.data;
                break;
            }
        }
    }
    if (!visual || visual->red_mask == 0 || visual->green_mask == 0 || visual->blue_mask == 0) {
        throw thumbnailFailed(QStringLiteral("unsupported pixel format"));
    }
    auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        const int shift = __builtin_ctz(mask);
        const std::uint32_t top = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255U / top);
    };
    for (int y = 0; y < image->height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            const auto pixel = xcb_image_get_pixel(image.get(), static_cast<std::uint32_t>(x),
                                                   static_cast<std::uint32_t>(y));
            row[x] = qRgb(channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                          channel(pixel, visual->blue_mask));
        }
    }
    return out;
}

QImage X11ScreenCapture::Server::captureWindow(xcb_window_t window) const {
    const QString gone = QStringLiteral("window ") + QString::number(window);
    if (hasComposite) {
        // With its own pixmap a window is drawn whole, whatever covers it on the screen. Another
        // program (a compositing manager) may have redirected it already; then its pixmap exists.
        Reply<xcb_generic_error_t> redirectError(xcb_request_check(
            connection, xcb_composite_redirect_window_checked(connection, window,
                                                              XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        if (redirectError && redirectError->error_code != XCB_ACCESS) {
            throw thumbnailFailed(gone);
        }
        const bool redirected = !redirectError;
        const xcb_pixmap_t pixmap = xcb_generate_id(connection);
        Reply<xcb_generic_error_t> nameError(xcb_request_check(
            connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap)));
        QImage image;
        std::exception_ptr failure;
        if (nameError) {
            failure = std::make_exception_ptr(thumbnailFailed(gone));
        } else {
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, pixmap), nullptr));
            try {
                if (!geometry) {
                    throw thumbnailFailed(gone);
                }
                image = grab(pixmap, QRect(0, 0, geometry->width, geometry->height));
            } catch (...) {
                failure = std::current_exception();
            }
            xcb_free_pixmap(connection, pixmap);
        }
        if (redirected) {
            xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        }
        xcb_flush(connection);
        if (failure) {
            std::rethrow_exception(failure);
        }
        return image;
    }
    // Without Composite the window is cut from the screen, where it shows.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
    if (!geometry || !place) {
        throw thumbnailFailed(gone);
    }
    const QRect onScreen =
        QRect(place->dst_x, place->dst_y, geometry->width, geometry->height)
            .intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    return grab(screen->root, onScreen);
}

void X11ScreenCapture::Server::learn() {
    std::call_once(learned, [this] {
        if (const auto* randr = xcb_get_extension_data(connection, &xcb_randr_id);
            randr && randr->present) {
            Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
                connection, xcb_randr_query_version(connection, 1, 5), nullptr));
            hasMonitors = version && (version->major_version > 1 ||
                                      (version->major_version == 1 && version->minor_version >= 5));
        }
        if (const auto* composite = xcb_get_extension_data(connection, &xcb_composite_id);
            composite && composite->present) {
            Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
                connection, xcb_composite_query_version(connection, 0, 4), nullptr));
            // Naming a window's pixmap came with version 0.2.
            hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
        }
        clientList = atom("_NET_CLIENT_LIST");
        wmName = atom("_NET_WM_NAME");
        utf8String = atom("UTF8_STRING");
        wmPid = atom("_NET_WM_PID");
        windowType = atom("_NET_WM_WINDOW_TYPE");
        desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    });
}

std::shared_ptr<X11ScreenCapture> X11ScreenCapture::open(const QByteArray& display) {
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
    if (xcb_connection_has_error(server->connection)) {
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(server->connection));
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
