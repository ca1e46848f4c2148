/*
 * Blends one rectangle into another, giving height its own faster progress.
 */
#include "app/models/stream/stream_fly_in.h"

#include <algorithm>

namespace tovik {

namespace {
double flyInLerp(double a, double b, double t) {
    return a + (b - a) * t;
}
} // namespace

QRectF flyInRect(const QRectF& source, const std::optional<QRectF>& target, double t,
                 const QRectF& current) {
    if (!target) {
        return current;
    }
    // At t = 0.2, u is 0.5; from 0.4 on, u stays at 1, so height stops while the rest moves on.
    const double u = std::min(std::max(t, 0.0), kFlyInHeightShare) / kFlyInHeightShare;
    return {flyInLerp(source.left(), target->left(), t), flyInLerp(source.top(), target->top(), t),
            flyInLerp(source.width(), target->width(), t),
            flyInLerp(source.height(), target->height(), u)};
}

} // namespace tovik
