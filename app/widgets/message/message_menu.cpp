/*
 * Drives a context menu from one piece of state, `_open`, which names the action whose submenu is
 * showing. The panels report clicks, hovers and unused keys through callbacks into MessageMenu;
 * open() and close() change `_open` and then call Layer::sync(), which makes the submenu panel
 * match it. Actions without a submenu go through run(), which pops the screen before calling them.
 * Until buildPresenter() has made the layer, a change to `_open` is just stored. MessageMenuTarget
 * is separate: it keeps the key of a held message and notifies its listeners.
 */
#include "app/widgets/message/message_menu.h"

#include "app/models/message_view/menu_layout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace tovik {
namespace {

// The whole sequence is compared, so a shortcut of several chords does not match a single key
// press. The keypad flag is dropped first: Ctrl+5 typed on the numeric keypad carries it and would
// otherwise differ from a plain Ctrl+5.
bool menuShortcutMatches(const QKeySequence& shortcut, const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(event.key()))) == shortcut;
}

} // namespace

// The menu's content: a transparent layer over the whole window that closes the menu when
// clicked, holding the panels.
class MessageMenu::Layer final : public QWidget {
public:
    Layer(MessageMenu& menu, QWidget* parent) : QWidget(parent), _menu(menu) {
        setFocusPolicy(Qt::NoFocus);
    }

    MessageMenuPanel* root = nullptr;
    MessageMenuPanel* submenu = nullptr;
    const MenuAction* submenuAction = nullptr;
    bool submenuFocused = false;

    void build() {
        root = makePanel(_menu._root->actions, false);
        root->show();
        placeRoot();
        root->setFocus(Qt::OtherFocusReason);
    }

    // Brings the submenu panel in line with `_open`, then places it. It also runs on every resize,
    // so an unchanged submenu is kept: rebuilding it would lose the row the user had moved to. A
    // change from hovered to focused does count as a difference and rebuilds the panel with row 0
    // focused.
    void sync() {
        const auto& open = _menu._open;
        const bool same =
            open && submenu && open->action == submenuAction && open->focused == submenuFocused;
        if (!same) {
            delete submenu;
            submenu = nullptr;
            submenuAction = nullptr;
            if (open) {
                submenu = makePanel(open->action->submenu->actions, true);
                submenuAction = open->action;
                submenuFocused = open->focused;
                submenu->show();
                if (open->focused) {
                    submenu->focusRow(0);
                }
            }
        }
        bool rootShows = true;
        if (submenu && open) {
            // The row was stored in global coordinates, while the placement works in the layer's
            // own.
            const QRect row(mapFromGlobal(open->row.topLeft()), open->row.size());
            const SubmenuPlace place =
                MenuLayout::submenuPlace(row, root->cardGeometry(), submenu->cardSize(), size());
            submenu->placeCard(place.topLeft);
            rootShows = !place.replacesParent;
        }
        // Where the submenu takes the root's place, the root is hidden. Hiding costs it the
        // keyboard focus, so it gets the focus back when it reappears with no submenu left.
        if (root && root->isVisible() != rootShows) {
            root->setVisible(rootShows);
            if (rootShows && !submenu) {
                root->setFocus(Qt::OtherFocusReason);
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The root moves first, because sync() places the submenu against the root's card.
        placeRoot();
        sync();
    }
    // Presses in a panel's shadow margin arrive here too, since the panel ignores them.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        _menu.pop();
    }

private:
    // A submenu gets no hover callback: hoverOpen() closes the open submenu for a row that has
    // none of its own, so hovering a submenu's plain rows would close it. The root gets no back
    // callback, which leaves Left unused there.
    MessageMenuPanel* makePanel(const std::vector<MenuAction>& actions, bool isSubmenu) {
        MessageMenu& menu = _menu;
        auto* panel = new MessageMenuPanel(
            actions, [&menu](const MenuAction& action, QRect row) { menu.runOrOpen(action, row); },
            isSubmenu
                ? MessageMenuPanel::RowCallback()
                : [&menu](const MenuAction& action, QRect row) { menu.hoverOpen(action, row); },
            isSubmenu ? std::function<void()>([&menu] { menu.back(); }) : std::function<void()>(),
            this);
        // Shortcuts are tried before Escape. Escape leaves one level at a time: from the submenu
        // back to the root, from the root out of the menu.
        panel->onOtherKey = [&menu, isSubmenu](QKeyEvent* event) {
            if (menu.handleShortcut(event)) {
                return true;
            }
            if (event->key() == Qt::Key_Escape) {
                isSubmenu ? menu.back() : menu.pop();
                return true;
            }
            return false;
        };
        return panel;
    }

    void placeRoot() {
        if (root) {
            root->placeCard(
                MenuLayout::rootPosition(mapFromGlobal(_menu._position), root->cardSize(), size()));
        }
    }

    MessageMenu& _menu;
};

MessageMenu::MessageMenu(MenuLevel root, QPoint globalPosition)
    : _root(std::make_shared<const MenuLevel>(std::move(root))), _position(globalPosition) {}

MessageMenu::~MessageMenu() = default;

// Null before buildPresenter() and again once the layer widget is destroyed, because `_layer` is a
// QPointer.
MessageMenuPanel* MessageMenu::rootPanel() const {
    return _layer ? _layer->root : nullptr;
}

MessageMenuPanel* MessageMenu::submenuPanel() const {
    return _layer ? _layer->submenu : nullptr;
}

QWidget* MessageMenu::buildPresenter(QWidget* parent) {
    _layer = new Layer(*this, parent);
    _layer->build();
    return _layer;
}

vexo::TransitionFrame MessageMenu::buildTransition(const vexo::ScreenSlot&) const {
    return {};
}

std::chrono::milliseconds MessageMenu::transitionDuration() const {
    return std::chrono::milliseconds(0);
}

void MessageMenu::run(const MenuAction& action) {
    // The callback is copied before pop(), because `action` belongs to the menu or one of its
    // panels and must not be needed once the menu closes.
    const auto onTap = action.onTap;
    pop();
    if (onTap) {
        onTap();
    }
}

void MessageMenu::runOrOpen(const MenuAction& action, QRect row) {
    if (action.submenu) {
        open(action, row, true);
    } else {
        run(action);
    }
}

void MessageMenu::hoverOpen(const MenuAction& action, QRect row) {
    if (action.submenu) {
        open(action, row, false);
    } else {
        close();
    }
}

// An action is recognised by its address, which for a row lies in the panel's own copy of the
// list. A repeated request is dropped unless it adds focus: hovering a row and then clicking it
// goes from unfocused to focused, while hovering it again after the click changes nothing.
void MessageMenu::open(const MenuAction& action, QRect row, bool focused) {
    if (_open && _open->action == &action && (_open->focused || !focused)) {
        return;
    }
    _open = OpenSubmenu{&action, focused, row};
    if (_layer) {
        _layer->sync();
    }
}

void MessageMenu::close() {
    if (!_open) {
        return;
    }
    _open.reset();
    if (_layer) {
        _layer->sync();
    }
}

// close() comes first, since its sync() shows a hidden root again before the root is given the
// focus.
void MessageMenu::back() {
    close();
    if (_layer && _layer->root) {
        _layer->root->setFocus(Qt::OtherFocusReason);
    }
}

// Root actions come before those of the open submenu, so the root wins when both use the same
// shortcut. Actions that open a submenu are passed over, and the search ends at the first match
// because run() has popped the menu by then.
bool MessageMenu::handleShortcut(QKeyEvent* event) {
    std::vector<const MenuAction*> candidates;
    for (const MenuAction& action : _root->actions) {
        candidates.push_back(&action);
    }
    if (_open) {
        for (const MenuAction& action : _open->action->submenu->actions) {
            candidates.push_back(&action);
        }
    }
    for (const MenuAction* action : candidates) {
        if (action->shortcut && !action->submenu &&
            menuShortcutMatches(*action->shortcut, *event)) {
            run(*action);
            return true;
        }
    }
    return false;
}

void MessageMenuTarget::hold(const QString& key) {
    _held = key;
    notifyListeners();
}

// The outline source is dropped together with the key, before listeners are told, so a listener
// that asks for outline() gets nothing.
void MessageMenuTarget::release() {
    _held.reset();
    _outline = nullptr;
    notifyListeners();
}

// The source is called anew on each request, so the path is not cached here.
std::optional<QPainterPath> MessageMenuTarget::outline() const {
    if (!_outline) {
        return std::nullopt;
    }
    return _outline();
}

} // namespace tovik
