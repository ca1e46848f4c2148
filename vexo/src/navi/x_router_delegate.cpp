/*
 * Passes route and back requests on to the router, and offers a callback that asks the view for a
 * full rebuild of its screens.
 */
#include "vexo/src/navi/x_router_delegate.h"

#include "vexo/src/navi/x_router.h"

namespace vexo {

ScreenPtr XRouterDelegate::currentConfiguration() const {
    return _router.currentConfiguration();
}

QCoro::Task<void> XRouterDelegate::setNewRoutePath(ScreenPtr screen) {
    return _router.setNewRoutePath(std::move(screen));
}

bool XRouterDelegate::popRoute() {
    return _router.backDispatcher().didPopRoute();
}

std::function<void()> XRouterDelegate::notifyAction() {
    return [this] {
        // Set before notifying, because the view reads the flag while it handles the notification.
        _rebuildScreens = true;
        notifyListeners();
        _rebuildScreens = false; // nobody took it: no view listens
    };
}

} // namespace vexo
