/*
 * Keeps the books of the screens hosted by the home: one root per tab, the panes stacked over it,
 * the current tab, the hidden roots and whether details lie beside the list. accept files a new
 * screen and sets aside those it replaces, retireReplaced pops them later, and remove erases a
 * screen that has left; pages works out from this state what shows. _hidden and _screenTabs are
 * keyed by raw pointers, so remove must clear both. Listeners are notified after the state is
 * complete, since they read it back at once.
 */
#include "app/pages/home/home_panes.h"

#include "vexo/src/anim/pane.h"

#include <algorithm>

namespace tovik {
namespace {

// The widest a detail screen's content gets, by tab: the Chats tab has no limit.
std::optional<double> homeDetailMaxWidth(int tab) {
    switch (tab) {
    case HomePanes::contacts:
        return 480.0;
    case HomePanes::settings:
        return 640.0;
    default:
        return std::nullopt;
    }
}

bool homeScreenIsPaneStacked(const vexo::Screen& screen) {
    return dynamic_cast<const vexo::PaneStacked*>(&screen) != nullptr;
}

template <typename Pairs> auto homeFindTab(Pairs& pairs, int tab) {
    return std::find_if(pairs.begin(), pairs.end(),
                        [tab](const auto& entry) { return entry.first == tab; });
}

} // namespace

HomePanes::HomePanes(ChatOf chatOf) : _chatOf(std::move(chatOf)) {}

HomePanes::~HomePanes() {
    dispose();
}

// Null when the tab has no root, when the root is popped but not yet removed, or when it is
// hidden; a hidden root stays in _roots and can come back.
vexo::ScreenPtr HomePanes::shown(int tab) const {
    const auto found = homeFindTab(_roots, tab);
    if (found == _roots.end()) {
        return nullptr;
    }
    const vexo::ScreenPtr& root = found->second;
    if (root->popped() || _hidden.contains(root.get())) {
        return nullptr;
    }
    return root;
}

std::vector<vexo::ScreenPtr> HomePanes::stacked(int tab) const {
    std::vector<vexo::ScreenPtr> result;
    const auto found = homeFindTab(_stacks, tab);
    if (found == _stacks.end()) {
        return result;
    }
    for (const auto& screen : found->second) {
        if (!screen->popped()) {
            result.push_back(screen);
        }
    }
    return result;
}

// Stacked panes show only over a shown root, so hiding the root hides them as well. The order is
// bottom first: root, A, B.
std::vector<vexo::ScreenPtr> HomePanes::shownStack(int tab) const {
    vexo::ScreenPtr root = shown(tab);
    if (!root) {
        return {};
    }
    std::vector<vexo::ScreenPtr> result{std::move(root)};
    for (auto& screen : stacked(tab)) {
        result.push_back(std::move(screen));
    }
    return result;
}

std::vector<vexo::ScreenPtr> HomePanes::pages() const {
    if (_beside) {
        return shownStack(_tab);
    }
    // Narrow: roots only, stacked panes wait (mounted, hidden) for a wide window again. An
    // open chat stays over the home whatever the current tab, unless it is hidden.
    std::vector<vexo::ScreenPtr> result;
    // The chat is added last and so lies on top: with contact C and chat K shown, the result is C,
    // K. This test keeps the chat from being added twice on its own tab.
    if (_tab != chats) {
        if (auto root = shown(_tab)) {
            result.push_back(std::move(root));
        }
    }
    if (auto chat = shown(chats)) {
        result.push_back(std::move(chat));
    }
    return result;
}

std::vector<vexo::ScreenPtr> HomePanes::hosted() const {
    std::vector<vexo::ScreenPtr> result;
    // Hidden and popped roots are included, unlike in pages, because they are still hosted until
    // remove is called.
    for (const auto& [tab, root] : _roots) {
        result.push_back(root);
    }
    for (const auto& [tab, screens] : _stacks) {
        result.insert(result.end(), screens.begin(), screens.end());
    }
    return result;
}

std::optional<int> HomePanes::tabOf(const vexo::Screen& screen) const {
    const auto found = _screenTabs.find(&screen);
    return found == _screenTabs.end() ? std::nullopt : std::optional(found->second);
}

bool HomePanes::isStacked(const vexo::Screen& screen) const {
    return std::any_of(_stacks.begin(), _stacks.end(), [&screen](const auto& entry) {
        return std::any_of(entry.second.begin(), entry.second.end(),
                           [&screen](const vexo::ScreenPtr& s) { return s.get() == &screen; });
    });
}

bool HomePanes::accept(const vexo::ScreenPtr& screen) {
    // A pane is stacked only beside the list and over a shown root; otherwise it goes through the
    // root tests below like any other screen.
    if (_beside && homeScreenIsPaneStacked(*screen) && shown(_tab)) {
        auto list = homeFindTab(_stacks, _tab);
        if (list == _stacks.end()) {
            _stacks.emplace_back(_tab, std::vector<vexo::ScreenPtr>{});
            list = std::prev(_stacks.end());
        }
        list->second.push_back(screen);
        _screenTabs[screen.get()] = _tab;
        notifyListeners();
        return true;
    }
    int tab = chats;
    // The detail announced by setPendingDetail becomes the current tab's root. Other screens are
    // taken only if _chatOf finds a dialog, and go to Chats; false leaves the books untouched.
    if (screen.get() == _pendingDetail) {
        tab = _tab;
    } else if (!_chatOf || !_chatOf(*screen)) {
        return false;
    }
    vexo::ScreenPtr oldRoot;
    std::vector<vexo::ScreenPtr> oldStack;
    if (auto root = homeFindTab(_roots, tab); root != _roots.end()) {
        oldRoot = std::exchange(root->second, screen);
    } else {
        _roots.emplace_back(tab, screen);
    }
    if (auto list = homeFindTab(_stacks, tab); list != _stacks.end()) {
        oldStack = std::exchange(list->second, {});
    }
    // Has to precede reveal, which looks the screen's tab up here when the details lie beside the
    // list.
    _screenTabs[screen.get()] = tab;
    reveal(screen);
    // The old screens leave once the new root is in place (`retireReplaced`), top first.
    _replaced.insert(_replaced.end(), oldStack.rbegin(), oldStack.rend());
    if (oldRoot) {
        _hidden.erase(oldRoot.get());
        // Added last, so a root R with A and B over it leaves in the order B, A, R.
        _replaced.push_back(std::move(oldRoot));
    }
    notifyListeners();
    return true;
}

void HomePanes::retireReplaced() {
    // The list is emptied before the first pop, so a pop that leads back into this class cannot
    // disturb the loop.
    for (const auto& screen : std::exchange(_replaced, {})) {
        screen->pop();
    }
}

void HomePanes::reveal(const vexo::ScreenPtr& screen) {
    // Beside the list one tab shows at a time, so its tab becomes current. When narrow the tab
    // stays and only the hidden mark goes: a chat opened on Contacts lies over it.
    if (_beside) {
        if (const auto tab = tabOf(*screen)) {
            hide(_tab);
            _tab = *tab;
            unhide(_tab);
        }
        return;
    }
    _hidden.erase(screen.get());
}

void HomePanes::show(const vexo::ScreenPtr& screen) {
    reveal(screen);
    notifyListeners();
}

void HomePanes::remove(const vexo::ScreenPtr& screen) {
    const vexo::Screen* raw = screen.get();
    std::erase_if(_roots, [raw](const auto& entry) { return entry.second.get() == raw; });
    for (auto& [tab, screens] : _stacks) {
        std::erase_if(screens, [raw](const vexo::ScreenPtr& s) { return s.get() == raw; });
    }
    _hidden.erase(raw);
    _screenTabs.erase(raw);
    notifyListeners();
}

void HomePanes::hide(int tab) {
    if (auto root = homeFindTab(_roots, tab); root != _roots.end()) {
        _hidden.insert(root->second.get());
    }
}

void HomePanes::unhide(int tab) {
    if (auto root = homeFindTab(_roots, tab); root != _roots.end()) {
        _hidden.erase(root->second.get());
    }
}

void HomePanes::select(int tab) {
    if (tab < chats || tab > settings) {
        return;
    }
    // Choosing the current tab again hides and at once unhides its root, so the root ends up shown
    // even if it was hidden before.
    hide(_tab);
    _tab = tab;
    unhide(_tab);
    notifyListeners();
}

void HomePanes::resetToChats() {
    if (_tab != chats) {
        _tab = chats;
        notifyListeners();
    }
}

vexo::ScreenPtr HomePanes::topPage() const {
    const auto visible = pages();
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (!(*it)->popped()) {
            return *it;
        }
    }
    return nullptr;
}

bool HomePanes::layOut(bool wide) {
    if (wide == _beside) {
        return false;
    }
    // Read before _beside changes, as pages depends on it. With a chat open over the Contacts tab,
    // the top is the chat, so turning wide moves to Chats and keeps that chat in view.
    const vexo::ScreenPtr top = topPage();
    _beside = wide;
    if (wide && top) {
        if (const auto tab = tabOf(*top)) {
            hide(_tab);
            _tab = *tab;
            unhide(_tab);
        }
    }
    notifyListeners();
    return true;
}

std::optional<QString> HomePanes::openDialog() const {
    // Looks at the root directly and not through shown, so a chat hidden by a tab switch still
    // counts as open.
    const auto found = homeFindTab(_roots, chats);
    if (found == _roots.end() || found->second->popped() || !_chatOf) {
        return std::nullopt;
    }
    return _chatOf(*found->second);
}

std::optional<HomePanes::DetailFrame> HomePanes::detailFrame(const vexo::Screen& screen) const {
    const auto tab = tabOf(screen);
    if (!_beside || !tab) {
        return std::nullopt;
    }
    return DetailFrame{homeDetailMaxWidth(*tab), isStacked(screen)};
}

std::optional<QRect> HomePanes::place(const vexo::Screen& screen, const QRect& area) const {
    if (!detailFrame(screen)) {
        return std::nullopt;
    }
    return QRect(area.x() + kDetailLeft, area.y(), std::max(0, area.width() - kDetailLeft),
                 area.height());
}

} // namespace tovik
