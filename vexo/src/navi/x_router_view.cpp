/*
 * Shows a router through one screen stack. A delegate notification gives the stack a new
 * configuration; a route from the provider is parsed into a screen and sent through the delegate
 * to the router, whose change then comes back as such a notification.
 */
#include "vexo/src/navi/x_router_view.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_route_parser.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_delegate.h"

#include <QUrl>

namespace vexo {

XRouterView::XRouterView(XRouter& router, QWidget* parent)
    : QWidget(parent), _router(router), _stack(new ScreenStack(router.stackConfiguration(), this)) {
    _bag.addDispose(subscribe(router.delegate(), [this] { rebuild(); }));
    if (auto* provider = router.routeInformationProvider()) {
        _bag.addDispose(
            subscribe(*provider, [this, provider] { routeArrived(provider->route()); }));
        // Comes after the delegate subscription, so that the changes this first route makes reach
        // `rebuild`.
        routeArrived(provider->route());
    }
}

XRouterView::~XRouterView() {
    // Ends the subscriptions while the stack their callbacks use still exists; child widgets are
    // deleted later, by the base destructor.
    _bag.dispose();
}

void XRouterView::resizeEvent(QResizeEvent*) {
    _stack->setGeometry(rect());
}

void XRouterView::rebuild() {
    _stack->setConfiguration(_router.stackConfiguration());
    // Reading the flag clears it, so the next plain notification updates only the list of screens.
    if (_router.delegate().takeScreensRebuild()) {
        _stack->rebuildScreens();
    }
}

void XRouterView::routeArrived(const QUrl& url) {
    ScreenPtr screen;
    try {
        // The parser is not null here: the router gives out a provider only when it has one. A
        // route without a screen throws, is reported, and leaves the current screens as they are.
        screen = _router.routeParser()->parseRouteInformation(url);
    } catch (...) {
        reportAsyncError(std::current_exception());
        return;
    }
    // Completes when the pushed screen is popped; nobody waits for it here.
    detach(_router.delegate().setNewRoutePath(std::move(screen)));
}

} // namespace vexo
