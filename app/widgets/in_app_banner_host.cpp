/*
 * Mirrors the controller's slots as child widgets of the overlay. Each notification leads to a
 * pass that discards widgets whose slot is gone, creates the ones not yet made, restacks them and
 * sends dismissed ones away. Placement is worked out afresh from the overlay's width and the top
 * padding, both in a pass and on resize.
 */
#include "app/widgets/in_app_banner_host.h"

#include <QEvent>

namespace tovik {

InAppBannerHost::InAppBannerHost(QWidget& overlay, InAppBannerController& controller,
                                 std::function<double()> topPadding)
    : _overlay(&overlay), _controller(controller), _topPadding(std::move(topPadding)) {
    overlay.installEventFilter(this);
    _bag.addDispose(vexo::subscribe(controller, [this] { sync(); }));
    sync();
}

InAppBannerHost::~InAppBannerHost() {
    // Unsubscribes first, so no sync runs while the widgets are being deleted. Banners already
    // destroyed with the overlay read as null, and deleting null does nothing.
    _bag.dispose();
    for (auto& [id, banner] : _banners) {
        delete banner.data();
    }
}

InAppBanner* InAppBannerHost::bannerOf(int slotId) const {
    const auto found = _banners.find(slotId);
    return found == _banners.end() ? nullptr : found->second.data();
}

std::vector<InAppBanner*> InAppBannerHost::banners() const {
    std::vector<InAppBanner*> shown;
    for (const auto& [id, banner] : _banners) {
        if (banner) {
            shown.push_back(banner.data());
        }
    }
    return shown;
}

bool InAppBannerHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _overlay && event->type() == QEvent::Resize) {
        layout();
    }
    return QObject::eventFilter(watched, event);
}

void InAppBannerHost::sync() {
    // A banner may remove its slot while it is being made or sent away: that change is taken
    // after this one.
    if (_syncing) {
        _resync = true;
        return;
    }
    _syncing = true;
    do {
        _resync = false;
        syncOnce();
    } while (_resync);
    _syncing = false;
}

void InAppBannerHost::syncOnce() {
    if (!_overlay) {
        return;
    }
    // Banners whose slots went.
    for (auto it = _banners.begin(); it != _banners.end();) {
        if (!_controller.slot(it->first)) {
            if (it->second) {
                it->second->hide();
                // Deferred because the removal may come from the banner's own mouse handler or
                // animation callback, which still has to return; hiding takes it off screen
                // meanwhile.
                it->second->deleteLater();
            }
            it = _banners.erase(it);
        } else {
            ++it;
        }
    }
    const auto placement =
        InAppBannerPlacement::inWindow(_overlay->width(), _topPadding ? _topPadding() : 0.0);
    // Copied: a banner made now may remove its own slot once a frame has passed.
    const auto slots = _controller.slots();
    for (const auto& slot : slots) {
        InAppBanner* banner = bannerOf(slot.id);
        if (!banner) {
            banner = new InAppBanner(_controller, slot.id, _overlay);
            _banners[slot.id] = banner;
            // Placed before it is shown, so its first frame already has the right geometry.
            banner->place(placement);
            if (!slot.dismissed) {
                banner->show();
            }
        }
        // Slots run from oldest to newest, so raising each in turn leaves the newest on top.
        banner->raise();
        if (slot.dismissed) {
            banner->leave();
        }
    }
}

void InAppBannerHost::layout() {
    if (!_overlay) {
        return;
    }
    const auto placement =
        InAppBannerPlacement::inWindow(_overlay->width(), _topPadding ? _topPadding() : 0.0);
    for (const auto& [id, banner] : _banners) {
        if (banner) {
            banner->place(placement);
        }
    }
}

} // namespace tovik
