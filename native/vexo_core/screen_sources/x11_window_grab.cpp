/*
 * Cuts pixels out of a drawable and turns them into an opaque 32-bit image. captureWindow()
 * chooses where to cut: from the window's own pixmap with Composite, else from the part of the
 * root window where it lies. Both ways end in grab(), which captures of displays call directly.
 * Failures are thrown as thumbnail errors, but on the Composite path the throw waits until the
 * pixmap and the redirection have been released.
 */
#include "native/vexo_core/screen_sources/x11_server.h"

#include <exception>
#include <xcb/composite.h>
#include <xcb/xcb_image.h>

namespace orvane::screens {

QImage X11ScreenCapture::Server::grab(xcb_drawable_t drawable, QRect area) const {
    // A window wholly outside the screen arrives here as an empty intersection.
    if (area.isEmpty()) {
        throw thumbnailFailed(QStringLiteral("nothing to capture"));
    }
    // The protocol carries positions as signed and sizes as unsigned 16-bit numbers, hence the
    // casts. ~0U asks for all bit planes.
    xcb_image_t* raw =
        xcb_image_get(connection, drawable, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP);
    if (!raw) {
        throw thumbnailFailed(QStringLiteral("the server gave no image"));
    }
    std::unique_ptr<xcb_image_t, void (*)(xcb_image_t*)> image(raw, xcb_image_destroy);
    QImage out(image->width, image->height, QImage::Format_RGB32);
    // Here the pixel words are copied as they are, with only the top byte forced to opaque:
    // 0x00336699 becomes 0xff336699. Rows start stride bytes apart, which may be more than the
    // pixels fill.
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
    // The break leaves only the inner loop; the test of visual in the outer one ends the search.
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
    // A zero mask must not reach channel(): counting its trailing zeros is undefined, and the
    // division would be by zero.
    if (!visual || visual->red_mask == 0 || visual->green_mask == 0 || visual->blue_mask == 0) {
        throw thumbnailFailed(QStringLiteral("unsupported pixel format"));
    }
    // Stretches a channel of any width to 0..255. With the mask 0xF800 the shift is 11 and top is
    // 31, so the pixel 0x8000 holds 16 and gives 16 * 255 / 31 = 131.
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
        XcbReply<xcb_generic_error_t> redirectError(xcb_request_check(
            connection, xcb_composite_redirect_window_checked(connection, window,
                                                              XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        // Other errors end the capture here, before there is a pixmap or a redirection to undo.
        if (redirectError && redirectError->error_code != XCB_ACCESS) {
            throw thumbnailFailed(gone);
        }
        // Remembers whether the redirection was made by this call, as only then is it undone
        // below.
        const bool redirected = !redirectError;
        const xcb_pixmap_t pixmap = xcb_generate_id(connection);
        XcbReply<xcb_generic_error_t> nameError(xcb_request_check(
            connection, xcb_composite_name_window_pixmap_checked(connection, window, pixmap)));
        QImage image;
        std::exception_ptr failure;
        if (nameError) {
            failure = std::make_exception_ptr(thumbnailFailed(gone));
        } else {
            // Asked of the pixmap and not of the window: the pixmap includes the border and keeps
            // its size if the window is resized meanwhile, so the area stays within it.
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, pixmap), nullptr));
            try {
                if (!geometry) {
                    throw thumbnailFailed(gone);
                }
                image = grab(pixmap, QRect(0, 0, geometry->width, geometry->height));
            } catch (...) {
                // Held back so that the pixmap is freed and the redirection undone before the
                // error leaves.
                failure = std::current_exception();
            }
            xcb_free_pixmap(connection, pixmap);
        }
        if (redirected) {
            xcb_composite_unredirect_window(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        }
        // The two releases above are only queued and have no reply to wait for; the flush sends
        // them now instead of with some later request.
        xcb_flush(connection);
        if (failure) {
            std::rethrow_exception(failure);
        }
        return image;
    }
    // Without Composite the window is cut from the screen, where it shows.
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // A window's own geometry is relative to its parent, which may be a window manager's frame, so
    // its origin is translated to the root.
    XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
    if (!geometry || !place) {
        throw thumbnailFailed(gone);
    }
    // The server refuses an area that reaches past the root window, so it is cropped: a window at
    // x = -50 that is 200 wide is cut as x = 0 and width 150.
    const QRect onScreen =
        QRect(place->dst_x, place->dst_y, geometry->width, geometry->height)
            .intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    return grab(screen->root, onScreen);
}

} // namespace orvane::screens
