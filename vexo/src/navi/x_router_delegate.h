#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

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

    // Tells the view that the router changed. Desktop platforms have no notion of "the
    // application handles back itself", so nothing more is reported.
    void notifyListeners() override { Emitter::notifyListeners(); }

    // A plain callback for other notifiers whose change concerns every screen (the locale, for
    // example): the view brings every screen's content up to date (`rebuildPresenter`), not
    // only the list of screens. The delegate lives as long as its router; unsubscribe before.
    std::function<void()> notifyAction();
    // Whether the last notification asked for every screen to be brought up to date; reading
    // it clears it.
    bool takeScreensRebuild() { return std::exchange(_rebuildScreens, false); }

private:
    XRouter& _router;
    bool _rebuildScreens = false;
};

} // namespace vexo
