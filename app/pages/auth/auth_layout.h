#pragma once

#include "app/widgets/page_scroll_body.h"

namespace tovik {

// A page body that scrolls vertically with the app's scroll behaviour: `column` centred
// horizontally, at most `maxWidth` wide (its own margins included), at the top when `top` or
// else in the middle of the page when it fits. The page colour shows around it. The body is no
// Tab stop, and a field inside it that gets the keyboard focus scrolls into view (unless a page
// scaffold around it does that).
PageScrollBody* centredScrollColumn(QWidget* column, int maxWidth, bool top = false,
                                    QWidget* parent = nullptr);

// Scrolls a field inside `body` into view when it gets the keyboard focus other than by a
// click, for a body that no page scaffold reveals fields of.
void revealFocusedFields(PageScrollBody& body);

} // namespace tovik
