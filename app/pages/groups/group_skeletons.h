#pragma once

class QWidget;

namespace tovik {

class Skeleton;

// The shimmering placeholders of the group pages while the roster is not known yet.
//
// The detail page's member grid: a section-header line and four cells of an avatar over a
// caption line.
Skeleton* memberGridSkeleton();
// The member page's list: six rows of an avatar and a title line of varying width.
Skeleton* memberRowsSkeleton();

// The widths of the rows' title lines, in order.
inline constexpr double kMemberRowsSkeletonFactors[] = {4.0, 3.0, 5.0, 3.5, 4.5, 2.5};
inline constexpr double kMemberRowsSkeletonUnit = 32;

} // namespace tovik
