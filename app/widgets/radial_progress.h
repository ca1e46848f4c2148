#pragma once

#include "vexo/src/core/emitter.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tovik {

// A modal overlay over the whole of `overlay` (a window's root overlay): the scrim, a progress
// ring with a close mark over it (a tap cancels) and a label below. It follows the overlay's size
// and reads `progress` (0 to 1) until it is removed. Returns what removes it (once; it may run
// from the ring's own tap).
std::function<void()> showRadialProgress(QWidget& overlay, const QString& label,
                                         std::function<void()> onCancel,
                                         vexo::ValueEmitter<double>& progress);

} // namespace tovik
