/*
 * Keeps the ordered list of banner slots and the single timer that ends the newest one. A slot
 * goes in two steps: dismissing marks it and notifies, so its widget can animate out, and remove()
 * later erases it. Expanding skips the first step. Pointers from live() and slot() point into the
 * vector, so they hold only until it changes.
 */
#include "app/widgets/in_app_banner_controller.h"

#include "vexo/src/core/time_context.h"

namespace tovik {

InAppBannerController::InAppBannerController(std::function<void()> onEmpty, Expand onExpand)
    : _onEmpty(std::move(onEmpty)), _onExpand(std::move(onExpand)) {}

InAppBannerController::~InAppBannerController() {
    _timer.reset();
    dispose();
}

const InAppBannerController::Slot* InAppBannerController::live() const {
    // Only the last slot can be live, because enqueue() dismisses the earlier ones.
    return !_slots.empty() && !_slots.back().dismissed ? &_slots.back() : nullptr;
}

const InAppBannerController::Slot* InAppBannerController::slot(int id) const {
    const auto found =
        std::find_if(_slots.begin(), _slots.end(), [id](const Slot& s) { return s.id == id; });
    return found == _slots.end() ? nullptr : &*found;
}

void InAppBannerController::enqueue(InAppBannerContent content) {
    // Flags are set directly, so replacing a banner sends one notification instead of two.
    for (auto& existing : _slots) {
        existing.dismissed = true;
    }
    _slots.push_back({_nextId++, std::move(content), false});
    restartTimeout();
    notifyListeners();
}

void InAppBannerController::removeGroupingKey(const QString& key) {
    if (const Slot* current = live(); current && current->content.groupingKey == key) {
        dismiss(current->id);
    }
}

void InAppBannerController::dismiss(int id) {
    const auto found =
        std::find_if(_slots.begin(), _slots.end(), [id](const Slot& s) { return s.id == id; });
    if (found == _slots.end() || found->dismissed) {
        return;
    }
    // Asked before the flag changes, since live() skips dismissed slots.
    const bool wasLive = live() == &*found;
    found->dismissed = true;
    if (wasLive) {
        holdTimeout();
    }
    notifyListeners();
}

void InAppBannerController::holdTimeout() {
    _timer.reset();
}

void InAppBannerController::restartTimeout() {
    holdTimeout();
    _timer = vexo::timers().oneShot(kLife, [this] {
        if (const Slot* current = live()) {
            dismiss(current->id);
        }
        _timer.reset();
    });
}

void InAppBannerController::remove(int id) {
    const auto before = _slots.size();
    std::erase_if(_slots, [id](const Slot& s) { return s.id == id; });
    if (_slots.size() == before) {
        return;
    }
    if (!live()) {
        holdTimeout();
    }
    notifyListeners();
    // Checked after the notification, because a listener may have queued another banner.
    if (_slots.empty() && _onEmpty) {
        _onEmpty();
    }
}

void InAppBannerController::expand(int id, QRectF rect) {
    const Slot* expanded = slot(id);
    if (!expanded) {
        return;
    }
    // Copied because the callback may change the slots.
    const InAppBannerContent content = expanded->content;
    if (_onExpand) {
        _onExpand(content, rect);
    }
    remove(id);
}

void InAppBannerController::tap(int id) {
    const Slot* tapped = slot(id);
    if (!tapped) {
        return;
    }
    // Copied before dismiss(), whose listeners may erase the slot.
    const auto onTap = tapped->content.onTap;
    dismiss(id);
    if (onTap) {
        onTap();
    }
}

} // namespace tovik
