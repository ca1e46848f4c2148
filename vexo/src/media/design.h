#pragma once

#include "vexo/src/media/media_host.h"
#include "vexo/src/navi/x_router.h"

#include <memory>
#include <stdexcept>

namespace vexo {

// The media host under the name media views use for it: `colors().onMedia()`,
// `colors().addACaption()`. Throws while no host is installed.
inline MediaHost& colors() {
    return MediaHost::current();
}

// The font family of all media text.
inline QString mediaFontFamily() {
    return MediaHost::current().family();
}

// Pushes the media library's screens on the application's router.
struct MediaScreenPush {
    // The screen's result future (none when it is closed without a result). Throws while no
    // media host is installed, or the host has no router yet.
    template <typename S> static ScreenFuture<ScreenResultOf<S>> push(std::shared_ptr<S> screen) {
        XRouter* router = MediaHost::current().router();
        if (router == nullptr) {
            throw std::logic_error("the media host has no router");
        }
        return router->push(std::move(screen));
    }
};

} // namespace vexo
