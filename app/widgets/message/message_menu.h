#pragma once

#include "app/widgets/menu_action.h"
#include "app/widgets/message/message_menu_panel.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QKeySequence>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace tovik {

// The desktop context menu: a screen pushed over the window at the pointer, with a root panel
// and at most one submenu beside it. A click outside the panels closes it; running an action
// first closes the menu and then runs it; shortcuts of the root and of the open submenu run
// while it is open.
class MessageMenu final : public vexo::Screen {
public:
    MessageMenu(MenuLevel root, QPoint globalPosition);
    ~MessageMenu() override;

    struct OpenSubmenu {
        const MenuAction* action = nullptr;
        bool focused = false;
        QRect row; // global
    };
    const std::optional<OpenSubmenu>& openSubmenu() const { return _open; }

    void runOrOpen(const MenuAction& action, QRect row);
    void hoverOpen(const MenuAction& action, QRect row);
    void open(const MenuAction& action, QRect row, bool focused);
    void close();
    void back();
    // Runs the first action whose shortcut the key event matches.
    bool handleShortcut(QKeyEvent* event);

    MessageMenuPanel* rootPanel() const;
    MessageMenuPanel* submenuPanel() const;

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;

private:
    class Layer;
    void run(const MenuAction& action);

    std::shared_ptr<const MenuLevel> _root;
    QPoint _position;
    std::optional<OpenSubmenu> _open;
    QPointer<Layer> _layer;
};

// The chat page's handle on the message whose menu is open: the stream lifts and outlines the
// held message while the menu shows.
class MessageMenuTarget final : public vexo::Emitter {
public:
    void hold(const QString& key);
    void release();
    bool holds(const QString& key) const { return _held && *_held == key; }
    const std::optional<QString>& held() const { return _held; }
    void setOutlineSource(std::function<QPainterPath()> source) { _outline = std::move(source); }
    std::optional<QPainterPath> outline() const;

private:
    std::optional<QString> _held;
    std::function<QPainterPath()> _outline;
};

} // namespace tovik
