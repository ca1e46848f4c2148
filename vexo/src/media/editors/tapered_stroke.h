#pragma once

#include "vexo/src/media/editors/stroke_geometry.h"

#include <QPainterPath>

#include <vector>

namespace vexo {

// Smooths a stroke for the tapered outline: every window of four consecutive points is sampled
// along its cubic Bézier, 24 to 48 steps a window by the length of its middle pair; fewer than
// four points come back unchanged.
std::vector<StrokePoint> resampleStrokePoints(const std::vector<StrokePoint>& points);

// The outline of a pen, arrow or eraser stroke: what a quadrilateral per pair of points and a
// disc per point cover, in pieces to fill one after another, each with the winding rule so
// overlaps never cut holes. Where two pieces meet, one of them covers the seam whole. Widths thin
// towards the end by `tailFactor` (below 1 while the stroke dries) and never go below
// 0.08 × thickness. None for fewer than two points after resampling.
std::vector<QPainterPath> taperedStrokePieces(const std::vector<StrokePoint>& points,
                                              double thickness, double tailFactor);
// The width each point of `points` (already resampled) gets in the outline.
std::vector<double> taperedWidths(const std::vector<StrokePoint>& points, double thickness,
                                  double tailFactor);

} // namespace vexo
