/*
 * Builds the accessibility nodes of the program's own widgets and keeps the focus and toggle state
 * that goes with them. Qt calls one factory, which looks for a maker registered for the widget's
 * class or a base of it, and else builds a plain node. A widget's role and checked state are
 * stored as dynamic properties on the widget itself, so nodes read them when asked and hold no
 * copy. The tab stop helpers work through focus policies alone: the one row with StrongFocus is
 * the column's stop.
 */
#include "app/widgets/kit_accessibility.h"

#include <QByteArrayView>
#include <QMetaObject>
#include <QWidget>

#include <utility>
#include <vector>

namespace tovik {
namespace {

constexpr const char* kRoleProperty = "tovikAccessibleRole";
constexpr const char* kCheckedProperty = "tovikAccessibleChecked";

struct Registered {
    const QMetaObject* type;
    KitAccessibleMaker make;
};

// A function-local static, built at the first call, so a registration made during static
// initialization finds it ready.
std::vector<Registered>& registry() {
    static std::vector<Registered> types;
    return types;
}

// Whether no class between the object's own and `QWidget` is one of Qt's: Qt describes those.
bool ownWidget(const QObject& object) {
    // Walks from the object's own class up to `QWidget`. A class name that starts with "Q" before
    // that point counts as Qt's, so a class of the program with such a name and no namespace would
    // be left to Qt.
    for (const QMetaObject* type = object.metaObject(); type; type = type->superClass()) {
        if (type == &QWidget::staticMetaObject) {
            return true;
        }
        if (QByteArrayView(type->className()).startsWith("Q")) {
            return false;
        }
    }
    return false;
}

QAccessibleInterface* kitFactory(const QString& className, QObject* object) {
    // Qt asks once per class of the object's chain, the most derived first; the first question
    // is answered for the whole chain.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()) || !ownWidget(*object)) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // The outer loop goes up the class chain, so the closest registered class wins whatever the
    // order of registration: with both a base and its subclass registered, an object of the
    // subclass gets the subclass's maker. If one class is registered twice, the first entry is
    // used.
    for (const QMetaObject* type = object->metaObject(); type; type = type->superClass()) {
        for (const Registered& entry : registry()) {
            if (entry.type == type) {
                return entry.make(widget);
            }
        }
    }
    const QVariant role = widget->property(kRoleProperty);
    return new KitAccessible(widget, role.isValid() ? static_cast<QAccessible::Role>(role.toInt())
                                                    : QAccessible::Client);
}

} // namespace

void installKitAccessibility() {
    // The static's initializer runs once, so repeated calls from registerAccessible and
    // setAccessibleRole install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(&kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

KitAccessible::KitAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

QAccessible::Role KitAccessible::role() const {
    // Read from the property at each call, so a role set after this node was built still takes
    // effect; the role from the constructor is only the fallback.
    const QVariant role = widget()->property(kRoleProperty);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt())
                          : QAccessibleWidget::role();
}

// The one list behind childCount, child, indexOfChild and childAt, which keeps their indexes in
// agreement. Child windows are left out, as they are not part of this widget's surface. isHidden
// looks at the child's own flag, not at whether its ancestors are on screen.
QList<QWidget*> KitAccessible::shownChildren() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden()) {
            shown.append(child);
        }
    }
    return shown;
}

int KitAccessible::childCount() const {
    return static_cast<int>(shownChildren().size());
}

QAccessibleInterface* KitAccessible::child(int index) const {
    const QList<QWidget*> shown = shownChildren();
    if (index < 0 || index >= shown.size()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(shown.at(index));
}

int KitAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object() || !child->object()->isWidgetType()) {
        return -1;
    }
    return static_cast<int>(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
}

QAccessibleInterface* KitAccessible::childAt(int x, int y) const {
    const QList<QWidget*> shown = shownChildren();
    // Later siblings are stacked above earlier ones, so going backwards finds the topmost child at
    // the point. Both the point and the child's rect are in screen coordinates.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        QAccessibleInterface* child = QAccessible::queryAccessibleInterface(*it);
        if (child && child->rect().contains(x, y)) {
            return child;
        }
    }
    return nullptr;
}

KitSliderAccessible::KitSliderAccessible(QWidget* widget)
    : KitLeafAccessible(widget, QAccessible::Slider) {}

void* KitSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) {
        // The cast has to come before the conversion to `void*`: the value interface is a second
        // base at its own offset, and the caller casts the pointer straight back to that type.
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return KitLeafAccessible::interface_cast(type);
}

QString KitSliderAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) {
        return sliderName();
    }
    if (kind == QAccessible::Value) {
        return valueText();
    }
    return KitLeafAccessible::text(kind);
}

QStringList KitSliderAccessible::actionNames() const {
    QStringList names;
    if (canStep(true)) {
        names << increaseAction();
    }
    if (canStep(false)) {
        names << decreaseAction();
    }
    return names;
}

void KitSliderAccessible::doAction(const QString& name) {
    // canStep is asked again, because the slider may have reached its end since the action names
    // were read. An unknown name does nothing.
    if (name == increaseAction() && canStep(true)) {
        step(true);
    } else if (name == decreaseAction() && canStep(false)) {
        step(false);
    }
}

void registerAccessible(const QMetaObject& type, KitAccessibleMaker make) {
    installKitAccessibility();
    // Keeps only the address of the meta-object, which is later compared by identity, so `type`
    // must be a class's static meta-object.
    registry().push_back({&type, std::move(make)});
}

void takeTabStop(QWidget& row, const std::vector<QWidget*>& members) {
    for (QWidget* member : members) {
        if (member != &row) {
            // ClickFocus still lets a row take focus from the mouse or from code but takes it out
            // of the Tab order.
            member->setFocusPolicy(Qt::ClickFocus);
        }
    }
    row.setFocusPolicy(Qt::StrongFocus);
}

void keepTabStop(const std::vector<QWidget*>& members, QWidget* preferred) {
    // A row that comes back into use may still be a tab stop from before: one stays.
    QWidget* stop = nullptr;
    for (QWidget* member : members) {
        // The first StrongFocus member is taken, but a later one that has the focus replaces it:
        // if the first and third rows are both stops and the third has the focus, the third stays.
        if (member->focusPolicy() == Qt::StrongFocus && (!stop || member->hasFocus())) {
            stop = member;
        }
    }
    if (!stop) {
        // With no stop found and `preferred` null, every member ends up with ClickFocus and Tab
        // passes the column by.
        stop = preferred;
    }
    for (QWidget* member : members) {
        member->setFocusPolicy(member == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void setAccessibleChecked(QWidget& control, bool checked) {
    control.setProperty(kCheckedProperty, checked);
}

std::optional<bool> accessibleChecked(const QWidget& control) {
    const QVariant checked = control.property(kCheckedProperty);
    // An unset property is an invalid QVariant, which tells "never said" apart from "not checked".
    return checked.isValid() ? std::optional(checked.toBool()) : std::nullopt;
}

void announceToggled(QWidget& control) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    // Marks which state bit changed, not its new value, so it is true for switching off as well.
    changed.checked = true;
    // Up through the nodes that stand for their whole subtree; the first container ends it.
    for (QWidget* node = &control; node; node = node->parentWidget()) {
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(node);
        // The control itself is always announced; an ancestor only when it has a node without
        // children. For a switch in a leaf row of a list, the switch and the row are announced and
        // the list ends the walk.
        if (node != &control && (!described || described->childCount() > 0)) {
            break;
        }
        QAccessibleStateChangeEvent event(node, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void setAccessibleRole(QWidget& widget, QAccessible::Role role) {
    installKitAccessibility();
    widget.setProperty(kRoleProperty, static_cast<int>(role));
    // Also true for a subclass without Q_OBJECT, since metaObject() then returns that of
    // `QWidget`. Qt takes ownership of the registered node.
    if (widget.metaObject() == &QWidget::staticMetaObject) {
        // A class without its own meta-object is asked for as a plain QWidget, which Qt answers
        // itself before any factory: its description is registered now, before anyone asks.
        QAccessible::registerAccessibleInterface(new KitAccessible(&widget, role));
    }
}

} // namespace tovik
