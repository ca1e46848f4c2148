#pragma once

class QWidget;

namespace vexo {

// Shows `widget` and its children at `opacity`. The opacity effect this takes is there only
// while the opacity is below 1: painting through it costs an offscreen pass.
void setWidgetOpacity(QWidget& widget, double opacity);

} // namespace vexo
