#pragma once

#include <QColor>
#include <QPointF>

#include <vector>

namespace tovik {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    bool operator==(const BoxShadow&) const = default;
};

using Shadows = std::vector<BoxShadow>;

// The shadows of the design system, built at each read from the current palette.
namespace shadows {
Shadows bubble();
Shadows floating();
Shadows panelTop();
Shadows panelBottom();
Shadows dialog();
Shadows dropCoverDisc();
Shadows fieldFocus();
Shadows composerFocus();
// Copies with each colour's alpha multiplied by `factor`.
Shadows faded(const Shadows& list, double factor);
} // namespace shadows

} // namespace tovik
