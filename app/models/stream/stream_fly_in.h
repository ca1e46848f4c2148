#pragma once

#include <QRectF>

#include <optional>

namespace tovik {

// The flying copy of a sent message's bubble reaches the landing bubble's height at this share
// of its (curved) progress, while its position and width take the whole flight.
inline constexpr double kFlyInHeightShare = 0.4;

// Where the flying bubble is drawn at curved progress `t`, from `source` towards `target` (the
// landing bubble, looked up anew each frame since the stream may scroll meanwhile). Without a
// target yet (the landing bubble is not laid out) it stays at `current`.
QRectF flyInRect(const QRectF& source, const std::optional<QRectF>& target, double t,
                 const QRectF& current);

} // namespace tovik
