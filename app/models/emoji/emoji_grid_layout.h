#pragma once

namespace tovik {

// The emoji grid's metrics for an available width: as many columns of cells up to 40 wide as fit
// with a least gap (at least eight), the space left spread between the columns, the row gap
// fixed. Windows from 420 wide use tighter gaps and padding.
struct EmojiGridLayout {
    static constexpr double kWideFrom = 420;
    static constexpr double kMaxCell = 40;
    static constexpr int kMinColumns = 8;
    static constexpr double kRowGap = 9;

    int columns = kMinColumns;
    double cell = 0;
    double columnGap = 0;
    double rowGap = kRowGap;
    double sidePadding = 0;

    static EmojiGridLayout of(double width);

    // The height of `count` cells laid out in rows.
    double gridHeight(int count) const;
};

} // namespace tovik
