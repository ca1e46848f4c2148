#include "app/widgets/pressable_accessible.h"

#include "app/widgets/check_circle.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/pressable.h"
#include "app/widgets/tovik_switch.h"

#include <QAccessible>
#include <QStringList>

namespace tovik {
namespace {

// The names of the shown widgets a surface holds, in order, joined by commas.
QString heldText(const QWidget& surface) {
    QStringList names;
    for (QWidget* child : surface.findChildren<QWidget*>()) {
        if (child->isVisibleTo(&surface) && !child->accessibleName().isEmpty()) {
            names << child->accessibleName();
        }
    }
    return names.join(QStringLiteral(", "));
}

// Whether the toggle a surface is or shows is on: a switch, a check circle, or a check mark it
// paints itself; none when it toggles nothing.
std::optional<bool> heldToggle(const QWidget& surface) {
    if (const std::optional<bool> painted = accessibleChecked(surface)) {
        return painted;
    }
    if (auto* control = qobject_cast<const TovikSwitch*>(&surface)) {
        return control->value();
    }
    for (QWidget* child : surface.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&surface)) {
            continue;
        }
        if (auto* control = qobject_cast<TovikSwitch*>(child)) {
            return control->value();
        }
        if (auto* circle = qobject_cast<CheckCircle*>(child)) {
            return circle->ticked();
        }
    }
    return std::nullopt;
}

// One node for the surface and what it holds: the label or tooltip says what the content shows.
class PressableAccessible final : public KitLeafAccessible {
public:
    explicit PressableAccessible(Pressable* pressable)
        : KitLeafAccessible(pressable, QAccessible::Button) {}

    QAccessible::Role role() const override {
        if (heldToggle(*pressable())) {
            return QAccessible::CheckBox;
        }
        return pressable()->semantics().button ? QAccessible::Button : QAccessible::Client;
    }

    QAccessible::State state() const override {
        QAccessible::State state = KitLeafAccessible::state();
        const PressableSemantics semantics = pressable()->semantics();
        state.disabled = semantics.enabled == std::optional<bool>(false);
        state.selectable = semantics.selected;
        state.selected = semantics.selected;
        state.focusable = pressable()->focusPolicy() != Qt::NoFocus;
        const std::optional<bool> toggle = heldToggle(*pressable());
        state.checkable = toggle.has_value();
        state.checked = toggle.value_or(false);
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            const QString label = pressable()->semantics().label;
            if (!label.isEmpty()) {
                return label;
            }
            // Without a label of its own the surface is named by the texts it holds.
            const QString named = KitLeafAccessible::text(kind);
            return named.isEmpty() ? heldText(*pressable()) : named;
        }
        return KitLeafAccessible::text(kind);
    }

    // A toggle is toggled, anything else pressed; either is a tap.
    QStringList actionNames() const override {
        const PressableSemantics semantics = pressable()->semantics();
        if (!semantics.enabled.value_or(false)) {
            return {};
        }
        return {heldToggle(*pressable()) ? toggleAction() : pressAction()};
    }

    void doAction(const QString& action) override {
        if (actionNames().contains(action)) {
            pressable()->activate();
        }
    }

private:
    Pressable* pressable() const { return static_cast<Pressable*>(widget()); }
};

} // namespace

QAccessibleInterface* makePressableAccessible(Pressable* pressable) {
    return new PressableAccessible(pressable);
}

} // namespace tovik
