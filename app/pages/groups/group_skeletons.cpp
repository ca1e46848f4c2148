#include "app/pages/groups/group_skeletons.h"

#include "app/core/design/design_text.h"
#include "app/widgets/skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kGroupSkeletonSide = 14;
constexpr int kGroupSkeletonCellWidth = 56;
constexpr double kGroupSkeletonCellAvatar = 44;

QWidget* memberGridCell() {
    auto* cell = new QWidget;
    cell->setFixedWidth(kGroupSkeletonCellWidth);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(SkeletonBlock::avatar(kGroupSkeletonCellAvatar), 0, Qt::AlignHCenter);
    column->addWidget(skeletonLine(designText().caption, 40, Qt::AlignHCenter));
    return cell;
}

} // namespace

Skeleton* memberGridSkeleton() {
    auto* grid = new QWidget;
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(kGroupSkeletonSide, 16, kGroupSkeletonSide, 16);
    rows->setSpacing(16);
    rows->addWidget(skeletonLine(designText().sectionHeader, 96));
    auto* cells = new QHBoxLayout;
    cells->setSpacing(16);
    for (int i = 0; i < 4; ++i) {
        // Four cells of 56 px with three gaps of 16 px take 272 px; the side margins bring the
        // grid to 300 px.
        cells->addWidget(memberGridCell());
    }
    // Takes up the spare width, so the cells stay together at the left instead of spreading out.
    cells->addStretch(1);
    rows->addLayout(cells);
    return new Skeleton(grid);
}

Skeleton* memberRowsSkeleton() {
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const double factor : kMemberRowsSkeletonFactors) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(kGroupSkeletonSide, 8, kGroupSkeletonSide, 8);
        row->setSpacing(16);
        row->addWidget(SkeletonBlock::avatar(40));
        // The factors run from 2.5 to 5, which gives lines of 80 to 160 px; the first row's 4.0
        // gives 128 px.
        row->addWidget(skeletonLine(designText().rowTitle, kMemberRowsSkeletonUnit * factor), 1);
        rows->addLayout(row);
    }
    // Keeps the rows at the top when the list is taller than they are.
    rows->addStretch(1);
    return new Skeleton(list);
}

} // namespace tovik
