/*
 * Holds the navigation state and opens, finds and pops screens in it. A pushed screen is compared
 * with the home, then with the mounted screens, then offered to the top screen if that is a shell,
 * and otherwise stacked. Each screen opened this way gets a detach action and a removed callback,
 * and through these it normally leaves the router and is disposed of. After a change the delegate
 * is notified, which makes the view read stackConfiguration again, and the active screen is worked
 * out anew.
 */
#include "vexo/src/navi/x_router.h"

#include "vexo/src/navi/x_route_information_provider.h"
#include "vexo/src/navi/x_router_delegate.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

namespace vexo {

namespace {

// Compares by identity, not with `equals`: two equal screens are still different entries.
bool contains(const std::vector<ScreenPtr>& screens, const Screen* screen) {
    return std::any_of(screens.begin(), screens.end(),
                       [screen](const ScreenPtr& s) { return s.get() == screen; });
}

// s, then the pages of s that are not popped when s is a shell.
void expandInto(std::vector<ScreenPtr>& out, const ScreenPtr& screen) {
    out.push_back(screen);
    if (auto* shell = asShell(screen)) {
        // `pages` returns a new vector, so moving the pointers out of it does not touch the
        // shell's own list. Only one level is expanded: a shell among these pages is added without
        // its own pages.
        for (auto& page : shell->pages()) {
            if (!page->popped()) {
                out.push_back(std::move(page));
            }
        }
    }
}

} // namespace

bool XRouterBack::didPopRoute() {
    const auto& stacked = _router.stack().elements();
    // Popped screens can still be in the stack, so the search goes down to the first one that is
    // not popped.
    const auto top = std::find_if(stacked.rbegin(), stacked.rend(),
                                  [](const ScreenPtr& screen) { return !screen->popped(); });
    if (top == stacked.rend()) {
        return _router.home()->handleBack();
    }
    // A copy, because handleBack and pop may change the stack, which would invalidate the iterator
    // and could release the screen.
    const ScreenPtr screen = *top;
    if (screen->handleBack()) {
        return true;
    }
    if (!screen->canPop()) {
        return false;
    }
    screen->pop();
    return true;
}

XRouter::XRouter(ScreenPtr home, Options options)
    : _home(std::move(home))
    , _keepKeyboardInsets(options.keepKeyboardInsets)
    , _routeParser(std::move(options.routeParser))
    , _delegate(std::make_unique<XRouterDelegate>(*this))
    , _back(*this) {
    // The home must not be null. It is told about its host before updateActiveScreen, which
    // already calls its `onActive` during this construction unless it is popped.
    disposeBy(_stack, _bag);
    _home->setParentHost(this);
    updateActiveScreen();
}

XRouter::~XRouter() {
    dropWeak(); // what the destructor settles must already see this object gone
    dispose();
}

XRouteInformationProvider* XRouter::routeInformationProvider() {
    if (!_routeParser) {
        return nullptr;
    }
    // Created on first use; later calls return the same provider, which the bag disposes of
    // together with the router.
    if (!_provider) {
        _provider = std::make_unique<XRouteInformationProvider>();
        disposeBy(*_provider, _bag);
    }
    return _provider.get();
}

ScreenResult XRouter::pushScreen(ScreenPtr screen) {
    if (_home->equals(*screen)) {
        dropKeyboardFocus();
        popAll();
        return ScreenFuture<void>::nothing().promise();
    }
    const ScreenPtr top = _stack.isEmpty() ? _home : _stack.last();
    auto* topShell = asShell(top);
    // A shell that shows screens beside its own content may take the new one without covering the
    // focused widget, so the focus is kept until the shell has decided.
    const bool beside = topShell && topShell->isBeside();
    if (!beside) {
        dropKeyboardFocus();
    }
    if (auto mounted = findMounted(*screen)) {
        // If the home hosts the mounted screen, no stack entry matches it and the whole stack is
        // popped. The `screen` passed in is then not used: the caller gets the result of the one
        // already mounted.
        popStackedAbove(mounted);
        if (auto* homeShell = asShell(_home);
            homeShell && contains(homeShell->hosted(), mounted.get())) {
            homeShell->show(mounted);
        }
        notifyDelegate();
        updateActiveScreen();
        return mounted->resultState();
    }
    if (topShell && topShell->accept(screen)) {
        return hostInShell(screen, *topShell, top);
    }
    // The shell declined, so the new screen will cover it after all and the focus kept above has
    // to go.
    if (beside) {
        dropKeyboardFocus();
    }
    return stackScreen(screen);
}

ScreenResult XRouter::hostInShell(const ScreenPtr& screen, ScreenShell& shell,
                                  const ScreenPtr& shellScreen) {
    auto result = screen->resultState();
    screen->setParentHost(this);
    const auto self = vexo::weak(this);
    // Detaching only refreshes the display: `pages` and `hosted` leave out a shell's popped
    // screens. The shell gives up its entry later, in the removed callback.
    screen->setDetachAction([self] {
        if (auto* router = self.get()) {
            router->notifyDelegate();
            router->updateActiveScreen();
        }
    });
    // The shell is the top page: the home, or a stacked screen that may be gone by then.
    std::weak_ptr<Screen> weakShell = shellScreen;
    // The callback belongs to the screen, so a strong pointer to it in the capture would keep the
    // screen alive through itself.
    std::weak_ptr<Screen> weakScreen = screen;
    auto* shellPointer = &shell;
    screen->removed([self, weakShell, weakScreen, shellPointer] {
        auto removedScreen = weakScreen.lock();
        if (!removedScreen) {
            return;
        }
        // `shellPointer` is raw and may be used only while `weakShell` can still be locked. The
        // shell lets go of the screen before it is disposed of.
        if (self && weakShell.lock()) {
            shellPointer->remove(removedScreen);
        }
        Dispose::object(removedScreen.get());
    });
    screen->onPush();
    notifyDelegate();
    updateActiveScreen();
    // `onPush` and the notifications run other code, so the router is checked again before the
    // shell is told.
    if (self && weakShell.lock()) {
        shell.didHost(screen);
    }
    return result;
}

ScreenResult XRouter::stackScreen(const ScreenPtr& screen) {
    auto result = screen->resultState();
    screen->setParentHost(this);
    const auto self = vexo::weak(this);
    // Used only for comparing addresses, never dereferenced, so it needs no ownership.
    const Screen* raw = screen.get();
    screen->setDetachAction([self, raw] {
        auto* router = self.get();
        if (!router) {
            return;
        }
        router->dropKeyboardFocus();
        const auto index =
            router->_stack.indexWhere([raw](const ScreenPtr& s) { return s.get() == raw; });
        // The screen may be absent: popStackedAbove may have removed it, or it may detach during
        // `onPush`, before it is added.
        if (index >= 0) {
            router->_stack.removeAt(static_cast<std::size_t>(index));
        }
        router->notifyDelegate();
        router->updateActiveScreen();
    });
    std::weak_ptr<Screen> weakScreen = screen;
    screen->removed([weakScreen] {
        if (auto removedScreen = weakScreen.lock()) {
            Dispose::object(removedScreen.get());
        }
    });
    screen->onPush();
    // Added before the notification, because the view reads the stack while it is being notified.
    _stack.add(screen);
    notifyDelegate();
    updateActiveScreen();
    return result;
}

// With the stack A, B, C and `mounted` A, this pops C, then B, and stops. A null `mounted` equals
// no entry, so the stack is emptied.
void XRouter::popStackedAbove(const ScreenPtr& mounted) {
    while (_stack.isNotEmpty() && _stack.last() != mounted) {
        const ScreenPtr top = _stack.last();
        top->pop();
        if (_stack.isNotEmpty() && _stack.last() == top) {
            _stack.removeLast(); // a screen whose detach did not leave the stack
        }
    }
}

void XRouter::popAll() {
    popStackedAbove(nullptr);
    if (auto* homeShell = asShell(_home)) {
        // `hosted` returns a copy, so the shell may change its own list while the screens are
        // popped.
        for (const auto& screen : homeShell->hosted()) {
            screen->pop();
        }
    }
}

ScreenPtr XRouter::findMounted(const Screen& screen) const {
    auto matches = [&screen](const ScreenPtr& candidate) {
        // A popped screen may still be leaving, and its result is already settled or about to be,
        // so it must not be brought forward again.
        return !candidate->popped() && (candidate.get() == &screen || candidate->equals(screen));
    };
    if (auto* homeShell = asShell(_home)) {
        for (const auto& hosted : homeShell->hosted()) {
            if (matches(hosted)) {
                return hosted;
            }
        }
    }
    for (const auto& stacked : _stack) {
        if (matches(stacked)) {
            return stacked;
        }
    }
    return nullptr;
}

std::vector<ScreenPtr> XRouter::pages() {
    std::vector<ScreenPtr> result;
    expandInto(result, _home);
    for (const auto& screen : _stack) {
        expandInto(result, screen);
    }
    return result;
}

std::vector<ScreenPtr> XRouter::hosted() {
    const auto visible = pages();
    std::vector<ScreenPtr> result;
    for (const auto& page : visible) {
        result.push_back(page);
        auto* shell = asShell(page);
        if (!shell) {
            continue;
        }
        // If the home hosts A and B and shows only B, `pages` gives home, B and this gives home,
        // A, B: the hidden screens come right after their shell, before its pages.
        const auto shown = shell->pages();
        for (auto& screen : shell->hosted()) {
            if (!screen->popped() && !contains(shown, screen.get())) {
                result.push_back(std::move(screen));
            }
        }
    }
    return result;
}

void XRouter::pagesChanged() {
    notifyDelegate();
    updateActiveScreen();
}

bool XRouter::canPop() const {
    if (_stack.isNotEmpty()) {
        return _stack.last()->canPop();
    }
    if (auto* homeShell = asShell(_home)) {
        const auto pages = homeShell->pages();
        return std::any_of(pages.begin(), pages.end(),
                           [](const ScreenPtr& page) { return !page->popped(); });
    }
    return false;
}

ScreenPtr XRouter::currentConfiguration() const {
    return _stack.isEmpty() ? _home : _stack.last();
}

QCoro::Task<void> XRouter::setNewRoutePath(ScreenPtr screen) {
    const Screen* given = screen.get();
    const Screen& home = *_home;
    // The null test comes first because the other two dereference `given`. typeid on the
    // references compares the dynamic classes, so a home with other parameters also counts as the
    // home.
    if (!given || home.equals(*given) || typeid(*given) == typeid(home)) {
        popAll();
        co_return;
    }
    auto result = push(std::move(screen));
    co_await result;
}

void XRouter::notifyDelegate() {
    _delegate->notifyListeners();
}

void XRouter::updateActiveScreen() {
    const auto visible = pages();
    ScreenPtr next;
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (!(*it)->popped()) {
            next = *it;
            break;
        }
    }
    // Many notifications leave the top screen as it was; without this check it would be told
    // `onActive` again each time.
    if (next == _active) {
        return;
    }
    // The field changes before the callbacks run, so a nested call made from them compares against
    // the new screen. `previous` keeps the old one alive until it has been told.
    auto previous = std::exchange(_active, next);
    if (previous) {
        previous->onInactive();
    }
    if (next) {
        next->onActive();
        _orientations = next->supportedOrientations();
    } else {
        _orientations = allOrientations();
    }
}

void XRouter::dropKeyboardFocus() {
    // Without a QApplication there are no widgets, and so no focus to clear.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    if (auto* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
}

ScreenStackConfiguration XRouter::stackConfiguration() {
    const auto all = hosted();
    const auto visible = pages();
    ScreenStackConfiguration configuration;
    // `hosted` puts the home first in every case, so the list is not empty here and the rest of it
    // is the stack.
    configuration.home = all.front();
    configuration.stack.assign(all.begin() + 1, all.end());

    // The host of a hosted screen: the shell page whose `hosted` holds it. The place function
    // keeps the shells alive: exiting entries go on using it after their shell left.
    std::unordered_map<const Screen*, ScreenPtr> hostOf;
    for (const auto& page : visible) {
        if (auto* shell = asShell(page)) {
            for (const auto& screen : shell->hosted()) {
                // emplace keeps the first entry: a screen listed by two shells belongs to the
                // lower one.
                hostOf.emplace(screen.get(), page);
            }
        }
    }
    for (const auto& screen : all) {
        // With home, A, B where only B is shown, the stack gets A and B, and A is also listed as
        // hidden.
        if (!contains(visible, screen.get())) {
            configuration.hidden.push_back(screen);
        }
        if (auto it = hostOf.find(screen.get());
            it != hostOf.end() && asShell(it->second)->isBeside()) {
            configuration.beside.push_back(screen);
        }
    }
    if (!hostOf.empty()) {
        // This closure copies the map and the next one moves it, so their order matters: moving
        // first would leave `dress` with an emptied map.
        configuration.dress = [hostOf](const Screen& screen, QWidget& entry) {
            if (auto it = hostOf.find(&screen); it != hostOf.end()) {
                asShell(it->second)->dress(screen, entry);
            }
        };
        configuration.place = [hostOf = std::move(hostOf)](
                                  const Screen& screen, const QRect& area) -> std::optional<QRect> {
            auto it = hostOf.find(&screen);
            // A screen without a host shell gets no rectangle from here.
            return it == hostOf.end() ? std::nullopt : asShell(it->second)->place(screen, area);
        };
    }
    return configuration;
}

} // namespace vexo
