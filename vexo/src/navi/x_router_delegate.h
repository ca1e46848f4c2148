#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class XRouter;

// The link between a router and the view that shows it: the view rebuilds whenever the delegate
// notifies; route and back requests go through it to the router.
class XRouterDelegate : public Emitter {
public:
    explicit XRouterDelegate(XRouter& router) : _router(router) {}

    ScreenPtr currentConfiguration() const;
    QCoro::Task<void> setNewRoutePath(ScreenPtr screen);
    bool popRoute();

    // Rebuilds every screen. Desktop platforms have no notion of "the application handles back
    // itself", so nothing more is reported.
    void notifyListeners() override { Emitter::notifyListeners(); }
    // The same as a plain callback, to subscribe to other notifiers (the locale, for example).
    std::function<void()> notifyAction();

private:
    XRouter& _router;
};

} // namespace vexo
