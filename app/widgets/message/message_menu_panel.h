#pragma once

#include "app/widgets/menu_action.h"

#include <QKeySequence>
#include <QRect>
#include <QWidget>

#include <functional>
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

} // namespace tovik
