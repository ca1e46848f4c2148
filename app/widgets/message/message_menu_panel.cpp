/*
 * Paints a whole menu level on a single widget and turns mouse, keyboard and assistive input into
 * callbacks. Rows are not widgets: layOutRows() computes their rectangles once, in the
 * constructor, and painting, hit testing, key handling and accessibility all address them by
 * index, in the order of the actions. `_hovered` and `_focused` are independent indexes, with -1
 * for none. Activation goes out through `_onAction`, hover through `_onHover`, and keys the panel
 * has no use for through `onOtherKey`. Two accessibility classes present the painted rows as menu
 * items.
 */
#include "app/widgets/message/message_menu_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/shadow_painter.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Row metrics shared by rowContentWidth() and paintRow(). A slot is the square that holds a check
// mark, an icon or the submenu chevron; the trailing gap separates the label from a shortcut, and
// either of them from a chevron.
constexpr double kMenuRowPadding = 8;
constexpr double kMenuSlot = 16;
constexpr double kMenuSlotGap = 8;
constexpr double kMenuTrailingGap = 20;
constexpr double kMenuRowRadius = 8;
constexpr double kMenuPanelRadius = 14;

// One action with an icon or leading content is enough to reserve the column in all rows, which
// keeps the labels aligned.
bool menuHasLeading(const std::vector<MenuAction>& actions) {
    return std::any_of(actions.begin(), actions.end(),
                       [](const MenuAction& action) { return action.icon || action.leading; });
}

class MenuPanelAccessible;

// One painted row of a menu panel as a menu item.
class MenuRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuRowAccessible(MessageMenuPanel* panel, int row) : _panel(panel), _row(row) {}

    // Assistive technology can hold this interface longer than the panel lives. The QPointer then
    // reads null, and the methods that index a row check this first.
    bool isValid() const override {
        return _panel && _row < static_cast<int>(_panel->actions().size());
    }
    // A painted row has no QObject behind it, which is why the panel registers these interfaces by
    // id and deletes them itself.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _panel ? _panel->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return _panel ? QAccessible::queryAccessibleInterface(_panel.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        const MenuAction& action = _panel->actions()[static_cast<std::size_t>(_row)];
        if (kind == QAccessible::Name) {
            return action.label;
        }
        if (kind == QAccessible::Accelerator && action.shortcut) {
            return action.shortcut->toString(QKeySequence::NativeText);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? _panel->rowGlobal(_row) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    // A row counts as focused just while the panel has the keyboard focus, the same condition
    // paintRow() uses for its ring. `active` has three cases: unset is not checkable, false is
    // checkable but unchecked, true is checked.
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const MenuAction& action = _panel->actions()[static_cast<std::size_t>(_row)];
        state.focusable = true;
        state.focused = _panel->hasFocus() && _panel->focusedRow() == _row;
        state.hasPopup = action.submenu != nullptr;
        if (action.active) {
            state.checkable = true;
            state.checked = *action.active;
        }
        return state;
    }

    // Qt reaches doAction() through this cast; without it a row would be announced but could not
    // be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Takes the same route as Enter, so a row with a submenu opens it instead of running.
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid()) {
            _panel->runRow(_row);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<MessageMenuPanel> _panel;
    int _row;
};

// The panel is a menu whose items are its painted rows; each row keeps one interface while the
// panel's lives, as assistive technology expects.
class MenuPanelAccessible final : public KitAccessible {
public:
    explicit MenuPanelAccessible(MessageMenuPanel* panel)
        : KitAccessible(panel, QAccessible::PopupMenu) {}
    // Registering a row hands its interface to Qt's cache under an id. With no QObject whose
    // destruction would remove it, it has to be deleted here.
    ~MenuPanelAccessible() override {
        for (QAccessible::Id id : _rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return static_cast<int>(panel()->actions().size()); }
    // Interfaces are made on demand but without gaps, so that `_rows[i]` stands for row i: asking
    // for child 3 first creates 0, 1, 2 and 3. Later calls return the same interfaces. The list is
    // mutable because Qt asks through a const method.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        while (static_cast<int>(_rows.size()) <= index) {
            _rows.push_back(QAccessible::registerAccessibleInterface(
                new MenuRowAccessible(panel(), static_cast<int>(_rows.size()))));
        }
        return QAccessible::accessibleInterface(_rows[static_cast<std::size_t>(index)]);
    }
    // Finds just the rows that child() has already created; for others the answer is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < _rows.size(); ++i) {
            if (QAccessible::accessibleInterface(_rows[i]) == child) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The point is in screen coordinates, as is rowGlobal(). Dividers, the inset and the shadow
    // margin belong to no row and give null.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (panel()->rowGlobal(i).contains(x, y)) {
                return child(i);
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        return panel()->hasFocus() && panel()->focusedRow() >= 0 ? child(panel()->focusedRow())
                                                                 : nullptr;
    }

private:
    MessageMenuPanel* panel() const { return static_cast<MessageMenuPanel*>(widget()); }
    mutable std::vector<QAccessible::Id> _rows;
};

} // namespace

QString shortcutLabel(const QKeySequence& shortcut) {
    return shortcut.toString(QKeySequence::NativeText);
}

// The panel copies the actions, and the references passed to the callbacks point into that copy,
// so they last no longer than the panel. `_hasLeading` is declared after `_actions` and may
// therefore read it here; layOutRows() in turn needs `_hasLeading`.
MessageMenuPanel::MessageMenuPanel(const std::vector<MenuAction>& actions, RowCallback onAction,
                                   RowCallback onHover, std::function<void()> onBack,
                                   QWidget* parent)
    : QWidget(parent)
    , _actions(actions)
    , _onAction(std::move(onAction))
    , _onHover(std::move(onHover))
    , _onBack(std::move(onBack))
    , _hasLeading(menuHasLeading(_actions)) {
    // The static makes the first panel install the accessibility factory for the class, once per
    // process.
    static const bool accessibilityInstalled = [] {
        registerAccessible(MessageMenuPanel::staticMetaObject, [](QWidget* widget) {
            return new MenuPanelAccessible(static_cast<MessageMenuPanel*>(widget));
        });
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves just while a button is held, and rows would not react to
    // hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    layOutRows();
    resize(sizeHint());
}

// Measured from the widget's edge, shadow margin included: 24 + 4 + 8 = 36, or 60 when the icon
// column adds 16 + 8.
double MessageMenuPanel::labelLeft() const {
    double left = kShadowRoom + kInset + kMenuRowPadding;
    if (_hasLeading) {
        left += kMenuSlot + kMenuSlotGap;
    }
    return left;
}

// Must add up the same parts that paintRow() lays out, or the widest label would be elided. With
// the icon column, a label 100 wide and a shortcut 40 wide, this gives 16 + 24 + 100 + 20 + 40 =
// 200. Rounding up leaves any fraction as slack.
double MessageMenuPanel::rowContentWidth(const MenuAction& action) const {
    double width = 2 * kMenuRowPadding;
    if (action.active) {
        width += kMenuSlot + kMenuSlotGap;
    }
    if (_hasLeading) {
        width += kMenuSlot + kMenuSlotGap;
    }
    width += QFontMetricsF(designText().menuItem.font()).horizontalAdvance(action.label);
    if (action.shortcut) {
        width += kMenuTrailingGap + QFontMetricsF(designText().footnote.font())
                                        .horizontalAdvance(shortcutLabel(*action.shortcut));
    }
    if (action.submenu) {
        width += kMenuTrailingGap + kMenuSlot;
    }
    return std::ceil(width);
}

// Rows get one common width: the widest content plus insets, but a card of at least 220. Content
// of 200 needs 208, so the card is 220 and its rows 212. A divider goes wherever the group differs
// from the previous action's, so the order of the list decides how many there are. For two rows in
// different groups, the first spans 28 to 62, the line lies at 66.5 and the second spans 71 to
// 105.
void MessageMenuPanel::layOutRows() {
    double widest = 0;
    for (const MenuAction& action : _actions) {
        widest = std::max(widest, rowContentWidth(action));
    }
    const double width = std::max(kMinWidth, widest + 2 * kInset);
    double y = kShadowRoom + kInset;
    _rows.clear();
    _dividers.clear();
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (i > 0 && _actions[i].group != _actions[i - 1].group) {
            _dividers.push_back(y + kDividerHeight / 2);
            y += kDividerHeight;
        }
        _rows.emplace_back(kShadowRoom + kInset, y, width - 2 * kInset, kRowHeight);
        y += kRowHeight;
    }
    // `y` still includes the top shadow margin, which is not part of the card: 105 + 4 - 24 = 85
    // in the two-row example. An empty list leaves a card 8 high.
    _size = QSizeF(width, y + kInset - kShadowRoom);
}

QSize MessageMenuPanel::sizeHint() const {
    return {static_cast<int>(std::ceil(_size.width() + 2 * kShadowRoom)),
            static_cast<int>(std::ceil(_size.height() + 2 * kShadowRoom))};
}

// An index out of range leaves the current focus alone, which is also how arrow keys come to
// nothing in an empty menu.
void MessageMenuPanel::focusRow(int row) {
    if (row < 0 || row >= static_cast<int>(_rows.size())) {
        return;
    }
    _focused = row;
    if (!hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    update();
    if (QAccessible::isActive()) {
        // A screen reader follows the highlighted row.
        QAccessibleEvent focused(this, QAccessible::Focus);
        focused.setChild(row);
        QAccessible::updateAccessibility(&focused);
    }
}

void MessageMenuPanel::runRow(int row) {
    if (row >= 0 && row < static_cast<int>(_rows.size())) {
        _onAction(_actions[static_cast<std::size_t>(row)], rowGlobal(row));
    }
}

// The caller thinks in cards, the widget is larger by the shadow margin: a card at (100, 50) puts
// the widget at (76, 26). cardGeometry() adds the margin back.
void MessageMenuPanel::placeCard(QPointF topLeft) {
    move((topLeft - QPointF(kShadowRoom, kShadowRoom)).toPoint());
}

QRect MessageMenuPanel::cardGeometry() const {
    return QRect(pos() + QPoint(int(kShadowRoom), int(kShadowRoom)), _size.toSize());
}

// The index is not checked here, so callers must pass an existing row.
QRect MessageMenuPanel::rowGlobal(int row) const {
    const QRectF rect = _rows[static_cast<std::size_t>(row)];
    return QRect(mapToGlobal(rect.topLeft().toPoint()), rect.size().toSize());
}

// Edges count as inside, so on the border between two touching rows the upper one wins. Gaps yield
// -1.
int MessageMenuPanel::rowAt(QPointF position) const {
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        if (_rows[i].contains(position)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void MessageMenuPanel::paintEvent(QPaintEvent*) {
    const Palette& palette = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(QPointF(kShadowRoom, kShadowRoom), _size);
    paintShadows(painter, RoundedRectBorder{kMenuPanelRadius}, card, shadows::floating());
    QPainterPath outline;
    outline.addRoundedRect(card, kMenuPanelRadius, kMenuPanelRadius);
    painter.fillPath(outline, palette.surface);
    // The line is one pixel high around its centre. A centre of 66.5 fills 66 to 67, a whole pixel
    // row at normal scale, so antialiasing does not smear it over two.
    for (const double y : _dividers) {
        painter.fillRect(
            QRectF(kShadowRoom + kInset + 8, y - 0.5, _size.width() - 2 * kInset - 16, 1),
            palette.divider);
    }
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        paintRow(painter, static_cast<int>(i));
    }
}

// Works inwards from both ends: `x` advances past the check mark and icon slots, `right` retreats
// past the chevron and shortcut, and the label is elided into what remains between them.
void MessageMenuPanel::paintRow(QPainter& painter, int index) const {
    const Palette& palette = designColors().palette();
    const MenuAction& action = _actions[static_cast<std::size_t>(index)];
    const QRectF row = _rows[static_cast<std::size_t>(index)];
    const QColor textColor = action.danger ? palette.danger : palette.textPrimary;
    QPainterPath shape;
    shape.addRoundedRect(row, kMenuRowRadius, kMenuRowRadius);
    // Hovering and keyboard focus share the fill, and focus adds a ring, so the two can be told
    // apart when they are on different rows.
    if (index == _hovered || (index == _focused && hasFocus())) {
        painter.fillPath(shape, action.danger ? palette.dangerSoft : palette.hover);
    }
    if (index == _focused && hasFocus()) {
        painter.strokePath(shape, QPen(palette.brand, 2));
    }
    double x = row.left() + kMenuRowPadding;
    const double middle = row.center().y();
    const auto slot = [&](double left) {
        return QRectF(left, middle - kMenuSlot / 2, kMenuSlot, kMenuSlot);
    };
    // An inactive toggle still takes up its slot, so the label does not shift when the check mark
    // comes and goes.
    if (action.active) {
        if (*action.active) {
            icons().paint(painter, DesignIcons::selected, slot(x), palette.brand);
        }
        x += kMenuSlot + kMenuSlotGap;
    }
    if (_hasLeading) {
        if (action.icon) {
            icons().paint(painter, *action.icon, slot(x), action.color.value_or(textColor));
        }
        x += kMenuSlot + kMenuSlotGap;
    }
    // In a row ending at 240, `right` starts at 232. A chevron takes 216 to 232 and moves `right`
    // to 196; a shortcut 40 wide then takes 156 to 196 and leaves 136 as the label's limit.
    double right = row.right() - kMenuRowPadding;
    if (action.submenu) {
        icons().paint(painter, DesignIcons::chevronRight, slot(right - kMenuSlot),
                      palette.textTertiary);
        right -= kMenuSlot + kMenuTrailingGap;
    }
    if (action.shortcut) {
        const QFont font = designText().footnote.font();
        const QString label = shortcutLabel(*action.shortcut);
        const double width = QFontMetricsF(font).horizontalAdvance(label);
        painter.setFont(font);
        painter.setPen(palette.textSecondary);
        // The extra pixel gives a fractional text width room, so the last glyph is not cut; left
        // alignment keeps the start in place.
        painter.drawText(QRectF(right - width, row.top(), width + 1, row.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, label);
        right -= width + kMenuTrailingGap;
    }
    const QFont font = designText().menuItem.font();
    painter.setFont(font);
    painter.setPen(textColor);
    // The clamp keeps the width from going negative when shortcut and chevron leave no room.
    const QString label =
        QFontMetricsF(font).elidedText(action.label, Qt::ElideRight, std::max(0.0, right - x));
    painter.drawText(QRectF(x, row.top(), std::max(0.0, right - x) + 1, row.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
}

// With no row focused, Down starts at the first row and Up at the last; after that the focus stops
// at the ends instead of wrapping. A key that finds nothing to do, such as Right on a row without
// a submenu, breaks out of the switch and is offered to `onOtherKey`. If that declines too, the
// event is ignored so that Qt passes it to the parent.
void MessageMenuPanel::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(_rows.size());
    switch (event->key()) {
    case Qt::Key_Down:
        focusRow(_focused < 0 ? 0 : std::min(count - 1, _focused + 1));
        return;
    case Qt::Key_Up:
        focusRow(_focused < 0 ? count - 1 : std::max(0, _focused - 1));
        return;
    case Qt::Key_Right:
        if (_focused >= 0 && _actions[static_cast<std::size_t>(_focused)].submenu) {
            _onAction(_actions[static_cast<std::size_t>(_focused)], rowGlobal(_focused));
            return;
        }
        break;
    case Qt::Key_Left:
        if (_onBack) {
            _onBack();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_focused >= 0) {
            runRow(_focused);
            return;
        }
        break;
    default:
        break;
    }
    if (onOtherKey && onOtherKey(event)) {
        return;
    }
    event->ignore();
}

// Reports a row when the pointer enters it, not on every move. Entering a gap clears the highlight
// but makes no callback, so an open submenu survives the pointer crossing a divider.
void MessageMenuPanel::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position());
    if (row == _hovered) {
        return;
    }
    _hovered = row;
    update();
    if (row >= 0 && _onHover) {
        _onHover(_actions[static_cast<std::size_t>(row)], rowGlobal(row));
    }
}

void MessageMenuPanel::mousePressEvent(QMouseEvent* event) {
    // The shadow's room is not the panel: a press there closes the menu like any outside one.
    if (cardGeometry().translated(-pos()).contains(event->position().toPoint())) {
        // Accepting stops the press from reaching the layer underneath, which would close the
        // menu. This covers the dividers and inset as well as the rows.
        event->accept();
    } else {
        event->ignore();
    }
}

// The row under the pointer at release is the one that runs, so a press can slide to another row
// first; releasing in a gap or outside does nothing.
void MessageMenuPanel::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position());
    if (row >= 0 && event->button() == Qt::LeftButton) {
        _onAction(_actions[static_cast<std::size_t>(row)], rowGlobal(row));
    }
}

// `_onHover` is not called, so the submenu stays open while the pointer travels from the root to
// it.
void MessageMenuPanel::leaveEvent(QEvent*) {
    _hovered = -1;
    update();
}

} // namespace tovik
