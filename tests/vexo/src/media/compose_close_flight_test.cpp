#include "vexo/src/media/compose/compose_close_flight.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

const QRectF kPage(16, 60, 1168, 600);
const QRectF kBubble(800, 500, 240, 180);

void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

TEST(ComposeCloseFlight, ThePictureFliesFromThePageIntoTheTargetAsTheRouteCloses) {
    struct Case {
        const char* what;
        double routeValue;
        QRectF expected;
    };
    // The ease in and out is symmetric: half-way through the route the picture is half-way.
    const QRectF halfWay(QPointF((16 + 800) / 2.0, (60 + 500) / 2.0),
                         QPointF((1184 + 1040) / 2.0, (660 + 680) / 2.0));
    const std::vector<Case> cases{
        {"fully shown", 1.0, kPage},
        {"half-way", 0.5, halfWay},
        {"gone", 0.0, kBubble},
        {"a value past the end", -0.2, kBubble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeCloseFlight flight(kPage, [] { return std::optional(kBubble); });
        expectRect(flight.rectAt(c.routeValue), c.expected);
        EXPECT_EQ(flight.pictureOpacity(c.routeValue), 1.0) << "whole while it flies";
        EXPECT_NEAR(ComposeCloseFlight::backdropOpacity(c.routeValue), std::max(0.0, c.routeValue),
                    1e-9);
    }
}

TEST(ComposeCloseFlight, ATargetLaidOutLateIsFollowedAndOneThatGoesKeepsItsLastPlace) {
    std::optional<QRectF> target;
    ComposeCloseFlight flight(kPage, [&] { return target; });

    // Before the bubble is laid out the picture stays and fades with the page.
    expectRect(flight.rectAt(0.8), kPage);
    EXPECT_NEAR(flight.pictureOpacity(0.8), 0.8, 1e-9);

    // Once it shows the picture heads for it, and follows it while it moves.
    target = kBubble;
    expectRect(flight.rectAt(0.0), kBubble);
    target = kBubble.translated(0, -40);
    expectRect(flight.rectAt(0.0), kBubble.translated(0, -40));
    EXPECT_EQ(flight.pictureOpacity(0.3), 1.0);

    // Scrolled away (or empty) it keeps the last place it had.
    target = std::nullopt;
    expectRect(flight.rectAt(0.0), kBubble.translated(0, -40));
    target = QRectF();
    expectRect(flight.rectAt(0.0), kBubble.translated(0, -40));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
