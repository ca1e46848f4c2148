/*
 * Checks where a context menu and its submenus are placed, using tables of rectangles and expected
 * corners. The root panel starts at the pointer and flips to its other side when it would cross a
 * margin of 8 from the window's edge. A submenu tries the sides of its parent card first, then
 * above or below it, and finally takes the parent's place.
 */
#include "app/models/message_view/menu_layout.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

TEST(MenuLayoutTest, RootPanelTurnsAwayFromTheEdges) {
    const QSizeF window(800, 600);
    const QSizeF panel(220, 200);
    struct Case {
        const char* name;
        QPointF pointer;
        QSizeF window;
        QPointF expected;
    };
    // Each axis flips by itself, then is clamped to at least 8. From 700 the panel would end at
    // 920, past 792, so it moves to 700 - 220 = 480. From 150 in a 300 wide window the flip gives
    // -70, which becomes 8.
    const Case cases[] = {
        {"open space", {100, 100}, window, {100, 100}},
        {"100 from the right edge", {700, 100}, window, {480, 100}},
        {"near the bottom", {100, 500}, window, {100, 300}},
        {"bottom-right corner", {780, 590}, window, {560, 390}},
        {"exactly at the margin", {572, 392}, window, {572, 392}},
        {"one past the margin", {573, 393}, window, {353, 193}},
        {"left edge after turning", {150, 100}, {300, 600}, {8, 100}},
        {"window smaller than the panel", {50, 50}, {200, 150}, {8, 8}},
        {"top edge after turning up", {100, 150}, {800, 300}, {100, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuLayout::rootPosition(c.pointer, panel, c.window), c.expected) << c.name;
    }
}

TEST(MenuLayoutTest, SubmenuOpensBesideItsRowAndNeverOverItsParent) {
    const QSizeF wide(800, 600);
    const QSizeF panel(220, 120);
    // The parent card of the rows below: 220 wide, its rows 34 high from 4 below its top.
    const auto cardAt = [](double left, double top) { return QRectF(left, top, 228, 150); };
    struct Case {
        const char* name;
        QRectF row;
        QRectF card;
        QSizeF window;
        SubmenuPlace expected;
    };
    // Beside the card, the top is the row's top less 4, which lines up the first submenu row with
    // the parent's row. Above or below, a gap of 4 remains: 480 - 120 - 4 = 356. In that case
    // below would end at 754, just past the limit of 752. The true flag marks the submenu that
    // replaces its parent.
    const Case cases[] = {
        {"to the right", QRectF(104, 200, 220, 34), cardAt(100, 196), wide, {{328, 196}}},
        {"row near the right edge",
         QRectF(500, 200, 220, 34),
         cardAt(496, 196),
         wide,
         {{276, 196}}},
        {"never flips up beside it, only clamps",
         QRectF(104, 560, 220, 34),
         cardAt(100, 440),
         wide,
         {{328, 472}}},
        {"clamped to the top margin", QRectF(104, 4, 220, 34), cardAt(100, 0), wide, {{328, 8}}},
        // 420 wide: neither side of a 228 card holds 220 more.
        {"narrow, low in the window: above the parent",
         QRectF(104, 560, 220, 34),
         cardAt(100, 480),
         QSizeF(420, 760),
         {{100, 356}}},
        {"narrow, high in the window: below the parent",
         QRectF(104, 40, 220, 34),
         cardAt(100, 20),
         QSizeF(420, 760),
         {{100, 174}}},
        {"narrow and short: in the parent's place",
         QRectF(104, 100, 220, 34),
         cardAt(100, 60),
         QSizeF(420, 300),
         {{100, 60}, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuLayout::submenuPlace(c.row, c.card, panel, c.window), c.expected) << c.name;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
