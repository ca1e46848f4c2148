/*
 * Keeps the one host in a function-local static, empty until installation; asking for it earlier
 * throws `std::logic_error`.
 */
#include "vexo/src/media/media_host.h"

#include <stdexcept>

namespace vexo {
namespace {

std::unique_ptr<MediaHost>& installed() {
    static std::unique_ptr<MediaHost> host;
    return host;
}

} // namespace

MediaHost& MediaHost::current() {
    if (!installed()) {
        throw std::logic_error("no media host is installed");
    }
    return *installed();
}

bool MediaHost::isInstalled() {
    return installed() != nullptr;
}

void MediaHost::install(std::unique_ptr<MediaHost> host) {
    // Replacing a host destroys the previous one, ending references from `current`.
    installed() = std::move(host);
}

} // namespace vexo
