#pragma once

#include "app/widgets/menu_action.h"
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

// The label of a menu shortcut, in the platform's words ("Ctrl+C").
QString shortcutLabel(const QKeySequence& shortcut);

// One panel of a context menu: its rows painted in a rounded floating card, dividers between
// rows of different groups, hover and keyboard focus. Up and Down move the focus, Right opens
// the focused row's submenu, Left (in a submenu) goes back, Enter and Space activate.
class MessageMenuPanel final : public QWidget {
    Q_OBJECT

public:
    using RowCallback = std::function<void(const MenuAction&, QRect rowGlobal)>;

    static constexpr double kMinWidth = 220;
    static constexpr double kInset = 4;
    static constexpr double kRowHeight = 34;
    static constexpr double kDividerHeight = 9;
    // Room around the card for its floating shadow.
    static constexpr double kShadowRoom = 24;

    MessageMenuPanel(const std::vector<MenuAction>& actions, RowCallback onAction,
                     RowCallback onHover, std::function<void()> onBack, QWidget* parent = nullptr);

    // Keys that the panel does not use (shortcuts, Escape) go here.
    std::function<bool(QKeyEvent*)> onOtherKey;

    const std::vector<MenuAction>& actions() const { return _actions; }
    // The row rectangles in the panel, in the order of the actions.
    const std::vector<QRectF>& rows() const { return _rows; }
    int focusedRow() const { return _focused; }
    void focusRow(int row);
    // Runs the action of a row, as Enter on it does.
    void runRow(int row);
    QRect rowGlobal(int row) const;
    // Where the labels start: the same for every row.
    double labelLeft() const;

    // The card without the shadow's room; its top-left corner goes to `topLeft` (in the parent).
    QSizeF cardSize() const { return _size; }
    void placeCard(QPointF topLeft);
    QRect cardGeometry() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layOutRows();
    double rowContentWidth(const MenuAction& action) const;
    int rowAt(QPointF position) const;
    void paintRow(QPainter& painter, int index) const;

    std::vector<MenuAction> _actions;
    RowCallback _onAction;
    RowCallback _onHover;
    std::function<void()> _onBack;
    bool _hasLeading = false;
    std::vector<QRectF> _rows;
    std::vector<double> _dividers; // y of each divider line
    QSizeF _size;
    int _focused = -1;
    int _hovered = -1;
};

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
