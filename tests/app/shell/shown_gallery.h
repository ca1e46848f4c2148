#pragma once

#include "app/pages/chat/chat_section_views.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/shell/app.h"
#include "app/widgets/message/message_bubble.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/run_task.h"
#include "vexo/src/navi/x_router.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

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

// What a failed wait on the gallery's opening flight prints: where the gallery and its flight
// stopped.
inline std::string galleryFlightState(App& app) {
    const std::shared_ptr<GalleryScreen> gallery = shownGallery(app);
    if (!gallery) {
        return "no gallery on display";
    }
    if (!gallery->view()) {
        return "the gallery has no view";
    }
    GalleryView& view = *gallery->view();
    const vexo::MediaFlight& flight = view.flight();
    std::ostringstream out;
    out << "live " << view.flightLive() << ", progress " << flight.progress() << ", closing "
        << flight.closing() << ", covering " << flight.covering() << ", landed " << flight.landed()
        << ", page picture " << !flight.pageImage().isNull() << ", blend " << flight.openBlend()
        << ", hand-off " << flight.handoffValue() << ", central " << view.centralIndex().value();
    return out.str();
}

// Clicks the media tile of `row` away from its disc and waits for the gallery's opening flight
// to land; none when it does not.
inline std::shared_ptr<GalleryScreen> openGalleryOn(App& app, ChatMessageRow& row) {
    using namespace std::chrono_literals;
    const QRectF media = row.bubble()->layout().asset->translated(row.bubbleRect().topLeft());
    click(row, media.topLeft() + QPointF(14, 14));
    std::shared_ptr<GalleryScreen> gallery;
    const bool landed = waitUntil(
        [&] {
            gallery = shownGallery(app);
            return gallery && gallery->view() && gallery->view()->flight().landed();
        },
        20s);
    if (!landed) {
        ADD_FAILURE() << "the gallery's opening flight does not land: " << galleryFlightState(app);
        return nullptr;
    }
    return gallery;
}

} // namespace tovik::test
