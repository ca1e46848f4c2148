/*
 * Copies theme colours into chosen palette roles of a Qt widget, first at once and then on theme
 * notifications.
 */
#include "app/widgets/theme_palette.h"

#include "app/core/design/theme_controller.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/ui/lifetime.h"

#include <QWidget>

namespace tovik {
namespace {

void applyThemeRoles(QWidget& widget, const ThemeRoles& roles) {
    // Starting from the widget's own palette leaves the roles that are not listed as they were.
    QPalette palette = widget.palette();
    for (const auto& [role, color] : roles) {
        palette.setColor(role, color());
    }
    widget.setPalette(palette);
}

} // namespace

void followThemePalette(QWidget& widget, ThemeRoles roles) {
    applyThemeRoles(widget, roles);
    vexo::disposeBy(
        vexo::subscribe(theme(),
                        [&widget, roles = std::move(roles)] { applyThemeRoles(widget, roles); }),
        vexo::lifetimeOf(widget));
}

} // namespace tovik
