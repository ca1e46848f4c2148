/*
 * Decides whether and how strongly the gallery's bars show. The controller holds the wanted state
 * and notifies on real changes; the motion listens to it, runs one animation for the fade and one
 * for the slide, and passes their steps on to its own listeners. The free functions below turn
 * those raw values, and the drag distance, into opacities and offsets.
 */
#include "app/models/gallery/gallery_chrome_model.h"

#include "app/core/design/design_motion.h"
#include "vexo/src/anim/named_curves.h"

#include <algorithm>
#include <cmath>

namespace tovik {

void ChromeController::setVisible(bool visible) {
    if (_visible != visible) {
        _visible = visible;
        notifyListeners();
    }
}

void ChromeController::setInsets(const QMarginsF& insets) {
    if (_insets != insets) {
        _insets = insets;
        notifyListeners();
    }
}

ChromeMotion::ChromeMotion(ChromeController& controller) : _controller(controller) {
    // Set before the listeners are attached, so the bars begin at rest in the controller's current
    // state and construction notifies nobody.
    _alpha.setValue(controller.visible() ? 1.0 : 0.0);
    _layout.setValue(controller.visible() ? 1.0 : 0.0);
    _alpha.addListener([this] { notifyListeners(); });
    _layout.addListener([this] { notifyListeners(); });
    _listener = _controller.addListener([this] { follow(); });
}

ChromeMotion::~ChromeMotion() {
    // The callback captures this object, so it must not stay registered with a controller that
    // lives on.
    _controller.removeListener(_listener);
}

void ChromeMotion::follow() {
    // Read on every controller change, so a switch of the setting takes effect at the next one.
    // Changed insets come through here too, with the visibility unchanged.
    const bool reduced = motion().reducedMotion();
    _alpha.setDuration(reduced ? std::chrono::milliseconds{0} : kFade);
    _layout.setDuration(reduced ? std::chrono::milliseconds{0} : kSlide);
    if (_controller.visible()) {
        _alpha.forward();
        _layout.forward();
    } else {
        _alpha.reverse();
        _layout.reverse();
    }
}

double ChromeMotion::opacity(double dragOffset) const {
    return chromeOpacity(_alpha.value(), dragOffset);
}

double ChromeMotion::topShift() const {
    // The travel still to go: the full 80 px at slide value 0, none at 1.
    return (1 - chromeSlide(_layout.value())) * kTopTravel;
}

double ChromeMotion::bottomShift() const {
    return (1 - chromeSlide(_layout.value())) * kBottomTravel;
}

double chromeOpacity(double alpha, double dragOffset) {
    // The sign of the drag does not matter: 25 px either way halves the opacity.
    const double dragFade = 1 - std::clamp(std::abs(dragOffset) / 50, 0.0, 1.0);
    return std::clamp(vexo::Curves::easeInOut(std::clamp(alpha, 0.0, 1.0)) * dragFade, 0.0, 1.0);
}

double chromeSlide(double layout) {
    return vexo::Curves::glide(std::clamp(layout, 0.0, 1.0));
}

double galleryBackdropOpacity(double dragOffset) {
    // Fades more slowly than the bars: at 50 px, where they are gone, the backdrop still has 1 -
    // 50 / 80 = 0.375.
    return 1 - std::clamp(std::abs(dragOffset) / 80, 0.0, 1.0);
}

bool chromeTakesTaps(double opacity) {
    return opacity >= 0.01;
}

QMarginsF chromeInsetsFor(const QMarginsF& safeArea) {
    // Takes the larger of the two, not their sum: a top inset of 30 with no others gives 8, 30, 8,
    // 8.
    return {std::max(8.0, safeArea.left()), std::max(8.0, safeArea.top()),
            std::max(8.0, safeArea.right()), std::max(8.0, safeArea.bottom())};
}

std::vector<GalleryMoreRow> galleryMoreRows(bool save, bool share, bool reply, bool remove) {
    std::vector<GalleryMoreRow> rows;
    if (save) {
        rows.push_back(GalleryMoreRow::save);
    }
    if (share) {
        rows.push_back(GalleryMoreRow::share);
    }
    if (reply) {
        rows.push_back(GalleryMoreRow::reply);
    }
    if (remove) {
        rows.push_back(GalleryMoreRow::remove);
    }
    return rows;
}

} // namespace tovik
