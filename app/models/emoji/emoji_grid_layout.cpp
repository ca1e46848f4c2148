/*
 * Fits emoji cells into a width by choosing columns first, then cell size, gap and side padding.
 */
#include "app/models/emoji/emoji_grid_layout.h"

#include <algorithm>
#include <cmath>

namespace tovik {

EmojiGridLayout EmojiGridLayout::of(double width) {
    const bool wide = width >= kWideFrom;
    const double leastGap = wide ? 2 : 9;
    const double outerPadding = wide ? 5 : 7;
    const double available = width - 2 * outerPadding;

    EmojiGridLayout layout;
    // Adding one gap makes every column cost cell plus gap. Width 360 leaves 346, which fits 7;
    // the minimum raises that to 8, and cells shrink to 35.
    layout.columns =
        std::max(kMinColumns, int(std::floor((available + leastGap) / (leastGap + kMaxCell))));
    const int n = layout.columns;
    layout.cell = std::min(kMaxCell, std::floor((available - leastGap * (n - 1)) / n));
    layout.columnGap = n > 1 ? (available - n * layout.cell) / (n - 1) : 0.0;
    layout.sidePadding = std::floor((width - (n * layout.cell + (n - 1) * layout.columnGap)) / 2);
    return layout;
}

double EmojiGridLayout::gridHeight(int count) const {
    if (count <= 0) {
        return 0;
    }
    // Rounds up: 17 cells in 8 columns need 3 rows.
    const int rows = (count + columns - 1) / columns;
    return rows * cell + (rows - 1) * rowGap;
}

} // namespace tovik
