#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/navi/screen_future.h"
#include "vexo/src/navi/screen_transitions.h"

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vexo {

class ScreenShell;
class ScreenSlot;

enum class DeviceOrientation { portraitUp, landscapeLeft, portraitDown, landscapeRight };
using DeviceOrientations = std::vector<DeviceOrientation>;
DeviceOrientations allOrientations();

// A navigable unit: a page, a dialog, a sheet, a menu, a picker. The router pushes it, the
// screen stack shows it with a transition, and it finally pops itself with an optional result
// that the code which pushed it receives.
//
// A screen is a plain object shared by whoever holds it (`ScreenPtr`): the router while it is on
// display, the stack until its exit transition has ended, the caller that wants to read it after
// its result arrived. Its content is a QWidget that the stack creates once through
// `buildPresenter` and owns; the widget lives as long as the screen's entry in the stack.
//
// A screen that is also an `Emitter` gets `rebuildPresenter` whenever it notifies. A screen that
// is `Disposable` (an `Emitter` is) is disposed once its exit has ended.
//
// Screens that stand for a place rather than an occurrence override `equals` and `hash`, so that
// pushing an equal screen brings the open one forward instead of opening a second one. "Equal to
// any instance of its own class" reads `typeid(other) == typeid(*this)`.
class Screen : public std::enable_shared_from_this<Screen>, public HasWeak {
public:
    using Result = void;

    Screen() = default;
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The shell that hosts the screen; set by the router.
    ScreenShell* parentHost() const { return _parentHost; }
    void setParentHost(ScreenShell* host) { _parentHost = host; }

    bool popped() const { return _popped; }

    // Pops the screen without a result: sets the popped flag, runs `onDetach`, then completes
    // the result with nothing. Popping again changes nothing; the first result stands.
    void pop();
    // `pop` as a plain callback for close buttons; does nothing once the screen is gone.
    std::function<void()> popAction();

    // The screen's result, created on the first request. Asked for after the screen was popped
    // without anybody waiting, it is complete with nothing.
    ScreenFuture<void> future() { return ScreenFuture<void>(resultState()); }
    ScreenResult resultState();

    // Installed by the host when it pushes the screen; each runs at most once.
    void setDetachAction(std::function<void()> action) { _detachAction = std::move(action); }
    void removed(std::function<void()> action) { _removalAction = std::move(action); }

    // Lifecycle hooks. Overrides call the default.
    //
    // After the router set `parentHost` and installed the actions: start work here.
    virtual void onPush() {}
    // From `pop`: release subscriptions and tickers here. Default: runs the detach action.
    virtual void onDetach();
    // When the exit transition has ended and the entry is gone. Default: after `pop`, runs the
    // removal action; otherwise nothing.
    virtual void onRemoved();
    // When the screen becomes, or stops being, the topmost visible page.
    virtual void onActive() {}
    virtual void onInactive() {}

    // Back and dismissal policy.
    //
    // The screen's first chance at a back action; true consumes it and nothing is popped.
    virtual bool handleBack() { return false; }
    // Whether a back action may pop the screen; also whether the router can go back and the
    // stack offers the back swipe.
    virtual bool canPop() const { return true; }
    // Whether the edge swipe is offered; off while holding unsaved input or busy.
    virtual bool canSwipeBack() const { return true; }
    // Whether Escape pops the screen when it is the topmost covering one.
    virtual bool closesOnEscape() const { return false; }

    // Presentation.
    //
    // Creates the screen's content once, as a child of `parent`.
    virtual QWidget* buildPresenter(QWidget* parent) = 0;
    // Brings the content up to date after the screen notified: repaint and re-layout, never
    // re-create children whose state must survive. Default: update() plus re-layout.
    virtual void rebuildPresenter(QWidget& presenter);
    // Where the content stands at the current point of its entry's animation. Default: the
    // platform slide.
    virtual TransitionFrame buildTransition(const ScreenSlot& slot) const;
    virtual std::chrono::milliseconds transitionDuration() const;
    virtual DeviceOrientations supportedOrientations() const { return allOrientations(); }

    // Identity unless overridden; `hash` must agree with `equals`.
    virtual bool equals(const Screen& other) const { return this == &other; }
    virtual std::size_t hash() const;

protected:
    // Pops with `result`; for typed screens.
    void popWith(std::any result);

private:
    ScreenShell* _parentHost = nullptr;
    bool _popped = false;
    std::function<void()> _detachAction;
    std::function<void()> _removalAction;
    std::optional<ScreenResult> _result;
};

using ScreenPtr = std::shared_ptr<Screen>;

// A screen whose result is a T: a yes/no answer for confirmation dialogs, a chosen item for
// pickers and action sheets.
template <typename T> class ResultScreen : public Screen {
public:
    using Result = T;

    ScreenFuture<T> future() { return ScreenFuture<T>(resultState()); }

    using Screen::pop;
    void pop(T result) { popWith(std::any(std::move(result))); }
};

// The result type of screen class S: void for plain screens.
template <typename S> using ScreenResultOf = typename S::Result;

// Hashing and equality of screens by their `hash` and `equals`, for sets and maps.
struct ScreenHash {
    std::size_t operator()(const ScreenPtr& screen) const { return screen->hash(); }
};
struct ScreenEqual {
    bool operator()(const ScreenPtr& a, const ScreenPtr& b) const { return a->equals(*b); }
};

} // namespace vexo
