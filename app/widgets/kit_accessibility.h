#pragma once

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <functional>
#include <optional>
#include <vector>

class QMetaObject;

namespace tovik {

// How assistive technology meets the program's own widgets. Qt describes its own classes; every
// widget of ours that is no Qt class beyond `QWidget` is described here: by the interface its
// class registered (`registerAccessible`), or else as a plain node with the role it was given
// (`setAccessibleRole`, a client area by default). Either way only the children that are not
// hidden are in the tree, so a hidden label is never read out.
class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget* widget, QAccessible::Role role = QAccessible::Client);

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

protected:
    QList<QWidget*> shownChildren() const;
};

// A node that stands for its whole subtree: what its children show is part of its own name.
class KitLeafAccessible : public KitAccessible {
public:
    using KitAccessible::KitAccessible;

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A slider as assistive technology reads it: its name, its value as a number and as words, and
// a step up or down as the Increase and Decrease actions, offered while the step can be taken.
class KitSliderAccessible : public KitLeafAccessible, public QAccessibleValueInterface {
public:
    explicit KitSliderAccessible(QWidget* widget);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& name) override;

protected:
    virtual QString sliderName() const = 0;
    virtual QString valueText() const = 0;
    // Whether a step up (`up`) or down can be taken now.
    virtual bool canStep(bool up) const = 0;
    virtual void step(bool up) = 0;
};

using KitAccessibleMaker = std::function<QAccessibleInterface*(QWidget* widget)>;

// Lets the program's own widgets describe themselves; done once, before the first window shows.
void installKitAccessibility();

// Describes the widgets of `type` and of its subclasses with `make`.
void registerAccessible(const QMetaObject& type, KitAccessibleMaker make);

// The role of a widget described as a plain node: a list for a column of rows, a heading for a
// title, a dialog for a dialog's content. Given before the widget is first asked about.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

// A control that paints its own check mark says whether it is ticked; a surface that holds such
// a control, a switch or a check circle reads as a check box in its state.
void setAccessibleChecked(QWidget& control, bool checked);
// What `control` said with `setAccessibleChecked`; none when it never did.
std::optional<bool> accessibleChecked(const QWidget& control);
// Tells assistive technology that the toggle `control` turned on or off: it and the surface that
// holds it, since a surface that holds a toggle reads as that toggle.
void announceToggled(QWidget& control);

// Keyboard focus in a column of rows: Tab stops at one row of the column (the last one the user
// was on, else the one the column prefers), the arrows move within. `members` are the column's
// rows that are built and shown.
// The row that just took the focus becomes the column's tab stop.
void takeTabStop(QWidget& row, const std::vector<QWidget*>& members);
// Keeps one tab stop among `members`: the current one while it is among them, else `preferred`.
void keepTabStop(const std::vector<QWidget*>& members, QWidget* preferred);

} // namespace tovik
