#pragma once

#include "app/core/design/design_colors.h"

#include <QPalette>

#include <utility>
#include <vector>

class QWidget;

namespace tovik {

// Palette roles and the theme colours they take.
using ThemeRoles = std::vector<std::pair<QPalette::ColorRole, ThemeColor>>;

// Keeps `roles` of `widget`'s palette at the current theme's colours: sets them now and again on
// every notification of the theme, for as long as the widget lives. For Qt's own widgets, which
// paint from their palette (a scroll area's window, a line edit's text); the kit's widgets read
// the theme when they paint instead.
void followThemePalette(QWidget& widget, ThemeRoles roles);

} // namespace tovik
