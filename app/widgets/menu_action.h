#pragma once

#include "app/core/design/design_icons.h"

#include <QColor>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tovik {

struct MenuLevel;

// One entry of a menu or an action sheet. It has no behaviour of its own: the menus and sheets
// that show it decide how each field is drawn.
struct MenuAction {
    // Glyph before the label.
    std::optional<IconGlyph> icon;
    // Colour of the glyph; the label's colour when absent.
    std::optional<QColor> color;
    // Shown in place of the glyph (a styled sample of a text format, say); makes a new widget.
    std::function<std::unique_ptr<QWidget>()> leading;
    QString label;
    std::function<void()> onTap;
    // A further level opened from this entry.
    std::shared_ptr<const MenuLevel> submenu;
    // A destructive entry.
    bool danger = false;
    // The current choice.
    bool checked = false;
    // Menus draw a divider between neighbouring entries of different groups.
    int group = 0;
    // Shown beside the label and run by the open menu.
    std::optional<QKeySequence> shortcut;
    // A toggle's state: absent, no check column; true, a check mark; false, an empty column.
    std::optional<bool> active;
};

// One level of a menu: an optional title and its entries in order.
struct MenuLevel {
    std::optional<QString> title;
    std::vector<MenuAction> actions;
};

} // namespace tovik
