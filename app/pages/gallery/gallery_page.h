#pragma once

#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/message/assets/gallery_handoff.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class XRouter;
}

namespace tovik {

// The full-screen gallery over the whole window: it flies the tapped tile's picture to the page
// and the shown page back to its tile at closing, hides the tile of the page it shows meanwhile,
// and closes on Escape, Back and a drag or fling towards dismissal.
class GalleryScreen final : public vexo::Screen {
public:
    static constexpr std::chrono::milliseconds kTransition{300};

    // `router` opens the gallery's own sheets (the speeds of a video) over it.
    GalleryScreen(GalleryArgs args, std::optional<GalleryFlightSource> source,
                  std::function<vexo::XRouter*()> router);
    ~GalleryScreen() override;

    GalleryView* view() const { return _view; }
    // The id of the tile hidden now, if any.
    std::optional<QString> hiddenId() const;

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }
    void onRemoved() override;

private:
    void step(const vexo::ScreenSlot& slot);
    void stage();
    void syncHideSlot();
    void releaseHideSlot();
    std::optional<QString> currentSourceId() const;
    std::optional<GalleryFlightSource> currentSource() const;
    vexo::FlightTarget targetOf(const std::optional<GalleryFlightSource>& source) const;

    GalleryArgs _args;
    std::optional<GalleryFlightSource> _opening;
    std::function<vexo::XRouter*()> _router;
    QPointer<GalleryView> _view;
    std::shared_ptr<vexo::HideSlot> _hideSlot;
    vexo::Unsubscribe _followCentral;
};

// The chat's way into the gallery: pushes the gallery screen on the router, closes it, and shows
// its more sheet.
class GalleryScreenLauncher final : public GalleryLauncher {
public:
    explicit GalleryScreenLauncher(std::function<vexo::XRouter*()> router);
    ~GalleryScreenLauncher() override;

    void openGallery(QWidget* origin, GalleryArgs args) override;
    void closeGallery() override;
    void showMoreSheet(GalleryMoreActions actions) override;

    // The gallery on display, if any.
    std::shared_ptr<GalleryScreen> shown() const;

private:
    std::function<vexo::XRouter*()> _router;
    std::weak_ptr<GalleryScreen> _shown;
};

} // namespace tovik
