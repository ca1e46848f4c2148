/*
 * Answers a screen reader's questions about the stack's children from one list, built afresh from
 * the stack's slots at each call. The count, the lookup by index, the reverse lookup and the hit
 * test read that same list, so their numbering agrees as long as the stack does not change between
 * two calls.
 */
#include "vexo/src/navi/screen_stack_accessible.h"

#include "vexo/src/navi/screen_slot.h"
#include "vexo/src/navi/screen_stack.h"

#include <algorithm>

namespace vexo {

ScreenStackAccessible::ScreenStackAccessible(ScreenStack* stack) : QAccessibleWidget(stack) {}

int ScreenStackAccessible::childCount() const {
    return static_cast<int>(readable().size());
}

QAccessibleInterface* ScreenStackAccessible::child(int index) const {
    const std::vector<QWidget*> views = readable();
    if (index < 0 || index >= static_cast<int>(views.size())) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(views[static_cast<std::size_t>(index)]);
}

int ScreenStackAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object()) {
        return -1;
    }
    const std::vector<QWidget*> views = readable();
    const auto found = std::find(views.begin(), views.end(), child->object());
    return found == views.end() ? -1 : static_cast<int>(found - views.begin());
}

QAccessibleInterface* ScreenStackAccessible::childAt(int x, int y) const {
    const std::vector<QWidget*> views = readable();
    // The list runs bottom first, so it is searched from its end: where two entries overlap, the
    // upper one answers.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        QAccessibleInterface* child = QAccessible::queryAccessibleInterface(*it);
        if (child && child->rect().contains(x, y)) {
            return child;
        }
    }
    return nullptr;
}

std::vector<QWidget*> ScreenStackAccessible::readable() const {
    const auto* stack = static_cast<const ScreenStack*>(widget());
    const ScreenSlot* top = &stack->topSlot();
    std::vector<QWidget*> views;
    bool reached = false;
    for (const ScreenSlot* slot : stack->slots()) {
        // Once set, this stays set. With home, A and B in the slots and A on top, home is skipped
        // while A and B are read. A slot being removed is left out.
        reached = reached || slot == top;
        if (!reached || slot->removing()) {
            continue;
        }
        QWidget* view = stack->entryWidget(*slot->screen());
        if (view && !view->isHidden()) {
            views.push_back(view);
        }
    }
    return views;
}

} // namespace vexo
