#pragma once

#include "app/pages/gallery/gallery_page.h"
#include "app/shell/app.h"
#include "vexo/src/navi/x_router.h"

#include <memory>

namespace tovik::test {

// The gallery on display in the running program, if any.
inline std::shared_ptr<GalleryScreen> shownGallery(App& app) {
    for (const auto& screen : app.router().hosted()) {
        if (auto gallery = std::dynamic_pointer_cast<GalleryScreen>(screen);
            gallery && !gallery->popped()) {
            return gallery;
        }
    }
    return nullptr;
}

} // namespace tovik::test
