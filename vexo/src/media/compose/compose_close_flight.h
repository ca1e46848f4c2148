#pragma once

#include <QRectF>

#include <functional>
#include <optional>

namespace vexo {

// While the compose page closes after a send: the flying picture's rectangle in the page in
// this frame of the route, and how much of the backdrop and the picture shows.
struct ComposeCloseFrame {
    QRectF rect;
    double backdrop = 1;
    double picture = 1;
};

// The compose page's picture flying into the view that now shows the sent item while the page
// closes: from where it showed on the page to the target's rectangle, eased in and out, while
// the page's black backdrop fades with the route. The target is asked in every frame, since the
// new bubble may be laid out only after the close began and may still move; until it shows the
// picture stays where it was and fades with the page, and once seen it keeps its last place.
class ComposeCloseFlight {
public:
    // The target's rectangle in the page's coordinates now, none while it is not laid out.
    using Target = std::function<std::optional<QRectF>()>;

    ComposeCloseFlight(QRectF from, Target target);

    // The picture's rectangle at the route's value (1 fully shown, 0 gone).
    QRectF rectAt(double routeValue);
    // The picture's opacity: whole while it flies to a target, fading with the route otherwise.
    double pictureOpacity(double routeValue) const;
    static double backdropOpacity(double routeValue);

    const QRectF& from() const { return _from; }
    const std::optional<QRectF>& lastTarget() const { return _lastTarget; }

private:
    QRectF _from;
    Target _target;
    std::optional<QRectF> _lastTarget;
};

} // namespace vexo
