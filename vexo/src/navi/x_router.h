#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/list_emitter.h"
#include "vexo/src/navi/screen.h"
#include "vexo/src/navi/screen_shell.h"
#include "vexo/src/navi/screen_stack_configuration.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vexo {

class XRouteInformationProvider;
class XRouteParser;
class XRouter;
class XRouterDelegate;

// Receives the platform's back requests.
class XRouterBack {
public:
    explicit XRouterBack(XRouter& router) : _router(router) {}

    // The top stacked screen's `handleBack` first (the home's when nothing is stacked); then, if
    // it may pop, pops it. True when handled; false leaves the decision to the platform.
    bool didPopRoute();

private:
    XRouter& _router;
};

struct XRouterOptions {
    // When false, screens do not see the keyboard's bottom inset (desktop windows have no
    // on-screen keyboard, so the flag changes nothing here).
    bool keepKeyboardInsets = false;
    std::shared_ptr<const XRouteParser> routeParser;
};

// The navigation model of an application entry point: one home screen, a stack of screens
// pushed above it, and the screens a shell (the home) hosts in its own panes. Code anywhere
// opens a screen with `push` and awaits its result:
//
//   auto choice = router.push(std::make_shared<ConfirmDialog>(text));
//   if (co_await choice == true) { ... }
//
// The router is the root shell; `XRouterView` shows it through one screen stack.
class XRouter : public ScreenShell, public HasWeak {
public:
    using Options = XRouterOptions;

    explicit XRouter(ScreenPtr home, Options options = {});
    ~XRouter() override;
    XRouter(const XRouter&) = delete;
    XRouter& operator=(const XRouter&) = delete;

    const ScreenPtr& home() const { return _home; }
    const XRouteParser* routeParser() const { return _routeParser.get(); }
    bool keepKeyboardInsets() const { return _keepKeyboardInsets; }

    // The pushed screens, bottom first.
    ListEmitter<ScreenPtr>& stack() { return _stack; }
    const ListEmitter<ScreenPtr>& stack() const { return _stack; }
    XRouterDelegate& delegate() { return *_delegate; }
    XRouterBack& backDispatcher() { return _back; }
    // Null when the router has no route parser.
    XRouteInformationProvider* routeInformationProvider();

    // Opens `screen` and returns its result. A screen equal to the home pops everything and
    // returns nothing at once; a screen equal to one already on display brings that one forward
    // (popping what is stacked above it) and returns its result; otherwise the topmost shell
    // may host it, or it goes on the stack.
    template <typename S> ScreenFuture<ScreenResultOf<S>> push(std::shared_ptr<S> screen) {
        return ScreenFuture<ScreenResultOf<S>>(pushScreen(std::move(screen)));
    }

    // Pops every stacked screen, top first, then every screen the home hosts.
    void popAll();

    // The visible screens, bottom first: the home and its pages, then each stacked screen and
    // its pages.
    std::vector<ScreenPtr> pages() override;
    // `pages`, with each shell followed by the screens it hosts but does not show.
    std::vector<ScreenPtr> hosted() override;
    bool accept(const ScreenPtr&) override { return false; }
    void show(const ScreenPtr&) override {}
    void remove(const ScreenPtr&) override {}
    bool isBeside() const override { return false; }
    // A shell's pages changed: rebuild and update the active screen.
    void pagesChanged() override;

    // Whether a back action would pop something.
    bool canPop() const;
    // The top stacked screen, or the home.
    ScreenPtr currentConfiguration() const;
    // A route from the platform: pushes the screen and completes when it is popped; a screen of
    // the home's class, one equal to the home, or none pops everything instead.
    virtual QCoro::Task<void> setNewRoutePath(ScreenPtr screen);

    // The topmost visible screen that is not popped, last told `onActive`.
    const ScreenPtr& activeScreen() const { return _active; }
    // The orientations the active screen allows (desktop windows do not rotate; kept for the
    // screens that ask).
    const DeviceOrientations& preferredOrientations() const { return _orientations; }

    // What the screen stack shows now.
    ScreenStackConfiguration stackConfiguration();

    void addDispose(std::function<void()> action) { _bag.addDispose(std::move(action)); }
    void dispose() { _bag.dispose(); }

protected:
    // `push` without the result type; subclasses may route some screens their own way.
    virtual ScreenResult pushScreen(ScreenPtr screen);
    // Takes the keyboard focus away before a screen covers the focused one.
    virtual void dropKeyboardFocus();

    void notifyDelegate();
    void updateActiveScreen();

private:
    ScreenPtr findMounted(const Screen& screen) const;
    void popStackedAbove(const ScreenPtr& mounted);
    ScreenResult hostInShell(const ScreenPtr& screen, ScreenShell& shell,
                             const ScreenPtr& shellScreen);
    ScreenResult stackScreen(const ScreenPtr& screen);

    ScreenPtr _home;
    bool _keepKeyboardInsets;
    std::shared_ptr<const XRouteParser> _routeParser;
    ListEmitter<ScreenPtr> _stack;
    std::unique_ptr<XRouterDelegate> _delegate;
    XRouterBack _back;
    std::unique_ptr<XRouteInformationProvider> _provider;
    ScreenPtr _active;
    DeviceOrientations _orientations;
    // Actions installed on screens check it, so that a screen outliving the router is harmless.
    Dispose _bag;
};

} // namespace vexo
