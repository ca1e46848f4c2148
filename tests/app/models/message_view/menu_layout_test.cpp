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

TEST(MenuLayoutTest, SubmenuOpensBesideItsRow) {
    const QSizeF window(800, 600);
    const QSizeF panel(220, 120);
    struct Case {
        const char* name;
        QRectF row;
        QPointF expected;
    };
    const Case cases[] = {
        {"to the right", QRectF(100, 200, 220, 34), {324, 196}},
        {"row near the right edge", QRectF(500, 200, 220, 34), {276, 196}},
        {"never flips up, only clamps", QRectF(100, 560, 220, 34), {324, 472}},
        {"clamped to the top margin", QRectF(100, 4, 220, 34), {324, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuLayout::submenuPosition(c.row, panel, window), c.expected) << c.name;
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
