#pragma once

#include "app/models/gallery/auto_hide_controller.h"
#include "app/models/gallery/gallery_video_controller.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace tovik {

class ChromeController;
class GalleryItemController;

// The video page without widgets: ties the video controller to the pager's flags (visible:
// fetch at 50; central: fetch at 100, unmute and play; leaving the centre: pause, then mute),
// keeps the auto-hide and the gallery's chrome in step and answers the page's taps.
class GalleryVideoPageModel : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr std::int64_t kVisiblePriority = 50;
    static constexpr std::int64_t kCentralPriority = 100;
    static constexpr VideoMillis kRestartWindow{2000};

    GalleryVideoPageModel(GalleryItemController& item, GalleryVideoController& video, bool loop);
    ~GalleryVideoPageModel() override;

    AutoHideController& autoHide() { return _autoHide; }
    GalleryVideoController& video() { return _video; }
    bool central() const { return _central; }
    std::uint64_t generation() const { return _generation; }
    CenterStatusState centerStatus() const;

    // The gallery's chrome (none outside a gallery); its visibility and the auto-hide's follow
    // each other.
    void setChrome(ChromeController* chrome);

    void tapVideoArea();
    void tapCenterPlayPause();
    void scrubStarted();
    void scrubEnded();

    void dispose() override;

private:
    void onItemControllerChange();
    QCoro::Task<void> runCentralityOps(std::uint64_t generation, bool central);
    void onPlayerState();
    void syncPlaying();
    void onAutoHideChanged();
    void syncAutoHideFromChrome();

    GalleryItemController& _item;
    GalleryVideoController& _video;
    AutoHideController _autoHide;
    ChromeController* _chrome = nullptr;
    vexo::Unsubscribe _chromeListener;
    std::uint64_t _generation = 0;
    bool _central = false;
    PlayerState _lastState = PlayerState::idle;
};

} // namespace tovik
