/*
 * Maps child numbers to cells and back by way of slots, the row-by-row positions of a plain grid.
 * A camera cell takes two slots, so later children move on by one.
 */
#include "vexo/src/media/picker/picker_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace vexo {

int PickerGridLayout::columnsFor(QSizeF window) {
    return window.width() > window.height() ? 5 : 3;
}

int PickerGridLayout::thumbnailPx(QSizeF window, double devicePixelRatio) {
    const int columns = columnsFor(window);
    // A 390 by 844 window at ratio 2 gives (390 - 4) / 3 * 2, rounded to 257.
    return int(std::lround((window.width() - (columns - 1) * kGap) / columns * devicePixelRatio));
}

PickerGridLayout::PickerGridLayout(int columns, bool hasCamera, double width, bool reversed)
    : _columns(std::max(1, columns))
    , _hasCamera(hasCamera)
    , _width(width)
    , _reversed(reversed)
    , _cell(std::max(0.0, (width - (_columns - 1) * kGap) / _columns)) {}

// With three columns the camera holds slots 0 and 3: child 2 stays in slot 2, child 3 goes to slot
// 4.
int PickerGridLayout::slotOf(int child) const {
    return _hasCamera && child >= _columns ? child + 1 : child;
}

QRectF PickerGridLayout::rectOf(int child) const {
    const double top = rowOf(child) * stride();
    const double offset = columnOf(child) * stride();
    const double left = _reversed ? _width - _cell - offset : offset;
    const double height = _hasCamera && child == 0 ? 2 * _cell + kGap : _cell;
    return {left, top, _cell, height};
}

int PickerGridLayout::firstChildAt(double top) const {
    const int row = int(std::floor(std::max(0.0, top) / stride()));
    if (_hasCamera) {
        // The camera reaches into row 1, so both first rows start at child 0; row 2 of three
        // columns starts at child 5.
        return row < 2 ? 0 : row * _columns - 1;
    }
    return row * _columns;
}

int PickerGridLayout::lastChildAt(double bottom) const {
    const int rows = int(std::ceil(std::max(0.0, bottom) / stride()));
    int last = _columns * rows - 1;
    // From two rows on, the camera's second slot holds no child: two rows of three end at child 4.
    // Callers clamp the answer to their child count.
    if (_hasCamera && rows > 1) {
        --last;
    }
    return std::max(0, last);
}

double PickerGridLayout::extentFor(int children) const {
    if (children <= 0) {
        return 0;
    }
    const int slots = _hasCamera ? children + 1 : children;
    // A camera alone still needs two rows. The last row has no gap below it.
    const int rows = std::max(_hasCamera ? 2 : 1, (slots + _columns - 1) / _columns);
    return rows * stride() - kGap;
}

// With no children both bounds are -1 and the loop doesn't run.
int PickerGridLayout::childAt(QPointF point, int children) const {
    const int first = std::min(children - 1, firstChildAt(point.y()));
    const int last = std::min(children - 1, lastChildAt(point.y() + 1));
    for (int child = std::max(0, first); child <= last; ++child) {
        if (rectOf(child).contains(point)) {
            return child;
        }
    }
    return -1;
}

QString durationBadgeText(std::chrono::milliseconds duration) {
    // Part seconds are cut off and negative lengths count as zero: 83,400 ms reads 1:23.
    const auto seconds = std::max<std::int64_t>(0, duration.count() / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vexo
