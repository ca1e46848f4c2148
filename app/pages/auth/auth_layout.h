#pragma once

#include <QScrollArea>

namespace tovik {

// A page body that scrolls vertically: `column` centred horizontally, at most `maxWidth` wide
// (its own margins included), at the top when `top` or else in the middle of the page when it
// fits. The page colour shows around it.
QScrollArea* centredScrollColumn(QWidget* column, int maxWidth, bool top = false,
                                 QWidget* parent = nullptr);

} // namespace tovik
