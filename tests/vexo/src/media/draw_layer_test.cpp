/*
 * Exercises the drawing layer of an image editor and the geometry and brushes it paints with:
 * gating of input points, outlines, arrow heads, glow, erasing, undo, snapshots and output.
 * Strokes are fed through beginStroke, addPoint and endStroke under a controlled clock, so that
 * spacing, speed and drying come out the same on every run. The rendering tests paint one state
 * twice, once along the route under test and once with a plain reference painter, and count the
 * pixels that differ. The references take the layer as const and read only its model, while
 * painting the layer itself may settle animations or fill a cache. The order of painting,
 * advancing time and comparing therefore matters.
 */
#include "tests/support/fake_time.h"
#include "tests/support/pictures.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/media/editors/draw_image_layer.h"
#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/stroke_geometry.h"
#include "vexo/src/media/editors/stroke_painter.h"
#include "vexo/src/media/editors/tapered_stroke.h"

#include <QCoreApplication>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using tovik::test::FakeTime;
using tovik::test::gradientPicture;
using tovik::test::pixelsApart;
using namespace vexo;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

// The fill is needed even for a transparent image, because a new QImage holds uninitialised
// pixels.
QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A width of 0 is not an invisible line: taperedWidths replaces it with the thickness of the
// stroke. Tests that care only about positions can therefore leave the width out.
std::vector<StrokePoint> line(std::initializer_list<QPointF> positions, double width = 0) {
    std::vector<StrokePoint> points;
    for (const QPointF& p : positions) {
        points.push_back({p, 0, width});
    }
    return points;
}

// The finished strokes of `layer` painted alone, settled, onto transparency.
QImage strokesOnly(DrawImageLayer& layer) {
    // The layer cannot be const here, because painting for output settles it: a stroke that was
    // still drying has dry at 1 afterwards. Some tests call this for that side effect alone and
    // drop the image.
    QImage out = filled(layer.imageSize().toSize(), Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.paintStrokesOnly(painter, layer.imageSize());
    return out;
}

// Draws a stroke through `points` with 20 ms between events.
void drawStroke(FakeTime& time, DrawImageLayer& layer, const std::vector<QPointF>& points,
                double zoom = 1) {
    // The list must hold at least one point, and a single point makes a tap. The result of
    // addPoint is ignored, so a point closer than the spacing is dropped silently. Spacing is
    // divided by the zoom: 8 px at zoom 1 becomes 8 / 0.25 = 32 source pixels at 0.25. No time
    // passes after the last point, so the stroke is still drying on return unless the caller moves
    // the clock.
    layer.beginStroke(points.front(), zoom);
    for (std::size_t i = 1; i < points.size(); ++i) {
        time.advance(20ms);
        layer.addPoint(points[i]);
    }
    layer.endStroke();
}

// Both gates measure from the last accepted point. The points at 10 and 20 ms are taken and
// refused in turn; at 30 ms, 20 ms after the accepted (50, 10), the time gate opens again and only
// distance decides.
TEST(DrawImageLayerInput, TimeAndSpacingGates) {
    FakeTime time;
    DrawImageLayer layer(filled({400, 300}, Qt::white));
    layer.beginStroke({10, 10}, 1);
    time.advance(10ms);
    EXPECT_TRUE(layer.addPoint({50, 10})) << "the first point after the start passes the time gate";
    time.advance(10ms);
    EXPECT_FALSE(layer.addPoint({100, 10})) << "10 ms after the last accepted one, however far";
    time.advance(10ms);
    EXPECT_FALSE(layer.addPoint({55, 10})) << "closer than the pen's 8 px";
    // This comes at the same instant as the refused (55, 10), so a refusal must not restart the
    // time gate. The accepted points are x = 10, 50 and 100.
    EXPECT_TRUE(layer.addPoint({100, 10}));
    EXPECT_EQ(layer.currentPoints().size(), 3u);
}

TEST(DrawImageLayerInput, AWallClockSteppedBackDropsNothing) {
    FakeTime time;
    DrawImageLayer layer(filled({400, 300}, Qt::white));
    layer.beginStroke({10, 10}, 1);
    time.advance(20ms);
    ASSERT_TRUE(layer.addPoint({30, 10}));
    // The wall clock goes back an hour in the middle of the stroke. A gate that took elapsed time
    // from it would see a negative interval and refuse every later point.
    time.setWallTime(FakeTime::defaultStart().addSecs(-3600));
    for (int i = 2; i <= 6; ++i) {
        time.advance(20ms);
        EXPECT_TRUE(layer.addPoint({10.0 + 20 * i, 10})) << i;
    }
    // The start, the point before the clock change and the five after it make seven.
    EXPECT_EQ(layer.currentPoints().size(), 7u);
}

// Screen distances are divided by the zoom given to beginStroke, so a stroke looks equally thick
// and equally dense however far the picture is enlarged.
TEST(DrawImageLayerInput, CameraScaleSetsSpacingAndThicknessInSourcePixels) {
    FakeTime time;
    DrawImageLayer layer(filled({400, 300}, Qt::white));
    layer.beginStroke({10, 10}, 2);
    EXPECT_DOUBLE_EQ(layer.brushThicknessImageSpace(), 3.125);
    time.advance(20ms);
    // From x = 10 this is 3.9 px away, just under the limit. The next point is exactly 4 px away
    // and is accepted, so the limit itself counts as far enough.
    EXPECT_FALSE(layer.addPoint({13.9, 10})) << "spacing 8 / 2 = 4";
    EXPECT_TRUE(layer.addPoint({14, 10}));
    layer.endStroke();
    // The finished stroke keeps the thickness it was drawn with, while the zoom of the layer falls
    // back to 1. Reading the thickness from the layer after endStroke would give a different
    // value.
    EXPECT_DOUBLE_EQ(layer.strokes().back().thickness, 3.125);
    EXPECT_DOUBLE_EQ(layer.strokeZoom(), 1.0);
}

TEST(DrawImageLayerInput, FastStrokesThinTowardsTheSpeedWidth) {
    struct Case {
        double normalized;
        double expected; // max(w - 10, 0.2 w) at 2000 px/s
    };
    // Full thickness is w = 22, so max(22 - 10, 0.2 × 22) = max(12, 4.4) = 12. At 0.25, w is 6.25
    // and w - 10 is negative, so the other bound holds: 0.2 × 6.25 = 1.25. The two cases cover
    // both sides of the maximum.
    for (const Case c : {Case{1.0, 12.0}, Case{0.25, 1.25}}) {
        SCOPED_TRACE(c.normalized);
        FakeTime time;
        DrawImageLayer layer(filled({4000, 300}, Qt::white));
        layer.setNormalizedThickness(c.normalized);
        layer.beginStroke({0, 100}, 1);
        // Each step is 40 px in 20 ms, which is 2000 px/s. Only the last of the eighty points is
        // checked, with a tolerance, so speed and width may approach their final values gradually.
        // The stroke ends at x = 3200, inside the picture.
        for (int i = 1; i <= 80; ++i) {
            time.advance(20ms);
            ASSERT_TRUE(layer.addPoint({40.0 * i, 100}));
        }
        const StrokePoint& last = layer.currentPoints().back();
        EXPECT_NEAR(last.speed, 2000, 1);
        EXPECT_NEAR(last.width, c.expected, 0.01);
    }
}

TEST(DrawImageLayerInput, TheEraserKeepsItsWidthAtAnySpeed) {
    FakeTime time;
    DrawImageLayer layer(filled({4000, 300}, Qt::white));
    layer.setBrushType(BrushType::eraser);
    // Read before the stroke begins, which is valid because a zoom of 1 leaves the thickness
    // unchanged. The speed is the same 2000 px/s that thins a pen, yet the width must match
    // exactly.
    const double w = layer.brushThicknessImageSpace();
    layer.beginStroke({0, 100}, 1);
    for (int i = 1; i <= 20; ++i) {
        time.advance(20ms);
        layer.addPoint({40.0 * i, 100});
    }
    EXPECT_DOUBLE_EQ(layer.currentPoints().back().width, w);
}

// One point gives no direction, so no tip can be computed and the arrow must still paint as a
// plain dot. At 22 px the dot has a radius of 11: its centre has the full colour, and a pixel 13
// px below is untouched.
TEST(DrawImageLayerInput, ATapIsADotAndAnArrowOfOnePointHasNoHead) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    layer.setBrushType(BrushType::arrow);
    layer.setNormalizedThickness(1); // 22 px
    layer.beginStroke({100, 100}, 1);
    layer.endStroke();
    ASSERT_EQ(layer.strokes().size(), 1u);
    EXPECT_FALSE(layer.strokes()[0].arrowTip);
    const QImage out = strokesOnly(layer);
    EXPECT_EQ(out.pixel(100, 100), layer.colorOf(BrushType::arrow).rgba());
    EXPECT_EQ(qAlpha(out.pixel(100, 113)), 0);
}

// Cancel concerns only the stroke in progress and undo only the finished ones. The last stroke is
// deliberately left open, so that undo has both kinds in front of it and must remove the one at y
// = 90.
TEST(DrawImageLayerInput, CancelDiscardsTheStrokeAndUndoTheNewestOnly) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    drawStroke(time, layer, {{10, 10}, {60, 10}});
    layer.beginStroke({10, 50}, 1);
    layer.cancelStroke();
    EXPECT_TRUE(layer.currentPoints().empty());
    EXPECT_EQ(layer.strokes().size(), 1u);
    drawStroke(time, layer, {{10, 90}, {60, 90}});
    layer.beginStroke({10, 150}, 1);
    layer.undo();
    EXPECT_EQ(layer.strokes().size(), 1u);
    EXPECT_EQ(layer.strokes()[0].points.front().position, QPointF(10, 10));
    EXPECT_EQ(layer.currentPoints().size(), 1u) << "the stroke in progress stays";
}

TEST(StrokeResampling, WindowsSampleByTheLengthOfTheirMiddlePair) {
    struct Case {
        const char* name;
        std::vector<StrokePoint> points;
        std::size_t expected;
    };
    // A window is four neighbouring points, so n points give n - 3 windows and three points give
    // none. The 60 px pair is cut into 24 steps of 2.5 px. A 300 px pair would need far more at
    // that step, but its window stops at 48 samples: (8 - 3) × 48 + 1 = 241. The final input point
    // is appended in both cases, so the stroke ends where the pointer did.
    const std::vector<Case> cases{
        {"three points stay", line({{0, 0}, {300, 0}, {600, 0}}), 3},
        {"60 px middle pair: 24 steps give 25 samples, then the last point",
         line({{0, 0}, {30, 0}, {90, 0}, {120, 0}}), 26},
        {"eight points 300 apart: five windows of 48, then the last point",
         line({{0, 0}, {300, 0}, {600, 0}, {900, 0}, {1200, 0}, {1500, 0}, {1800, 0}, {2100, 0}}),
         5 * 48 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = resampleStrokePoints(c.points);
        EXPECT_EQ(out.size(), c.expected);
        EXPECT_EQ(out.back().position, c.points.back().position);
    }
}

TEST(StrokeOutline, TailAndWidthFloor) {
    struct Case {
        const char* name;
        std::vector<StrokePoint> points;
        double thickness;
        double tail;
        std::vector<double> widths;
    };
    // In the first case the tail also reaches the point before the last: 10 × (0.0375 + 0.7) =
    // 7.375, then 7 at the end. The other two cases separate zero from merely thin: 0 means no
    // width of its own and becomes 6, while 0.01 is a real width and is raised to 0.08 × 10 = 0.8.
    const std::vector<Case> cases{
        {"the last point drawn at 70 %",
         line({{0, 0}, {50, 0}}, 10),
         10,
         0.7,
         {10 * (0.125 * 0.3 + 0.7), 7}},
        {"zero widths take the thickness", line({{0, 0}, {50, 0}}, 0), 6, 1, {6, 6}},
        {"thin points floor at 0.08 × thickness", line({{0, 0}, {50, 0}}, 0.01), 10, 1, {0.8, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto widths = taperedWidths(c.points, c.thickness, c.tail);
        ASSERT_EQ(widths.size(), c.widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << i;
        }
    }
    // Two points: one quadrilateral and two discs, filled without holes.
    const std::vector<QPainterPath> pieces =
        taperedStrokePieces(line({{0, 0}, {50, 0}}, 10), 10, 1);
    ASSERT_EQ(pieces.size(), 1U);
    const QPainterPath& path = pieces.front();
    // The quadrilateral overlaps the disc at each end. An odd-even rule could count such an
    // overlap twice and leave it empty.
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    // With a width of 10 the edge lies 5 px from the axis. The points test just inside the side,
    // just inside the round cap before the first point, and just outside the side.
    EXPECT_TRUE(path.contains(QPointF(25, 4.9)));
    EXPECT_TRUE(path.contains(QPointF(-4.9, 0)));
    EXPECT_FALSE(path.contains(QPointF(25, 5.1)));
}

// What the outline must cover: every step's quadrilateral and every sample's disc, each filled
// on its own. Slow, but plainly right.
QImage unionOfStepsAndDiscs(const std::vector<StrokePoint>& raw, double thickness, QSize size) {
    const std::vector<StrokePoint> points = resampleStrokePoints(raw);
    // The tail of 0.3 must equal the one paintedPen passes, or the two images would differ near
    // the end of the stroke for no fault in the outline. Opaque black is used because overlapping
    // shapes then cannot darken each other.
    const std::vector<double> widths = taperedWidths(points, thickness, 0.3);
    QImage out = filled(size, Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF a = points[i].position;
        painter.drawEllipse(a, widths[i] / 2, widths[i] / 2);
        // The last sample has no step after it, and two samples at the same place have a distance
        // of 0, which the normal below would divide by. Their discs are already drawn, so nothing
        // is lost.
        if (i + 1 == points.size() || points[i + 1].position == a) {
            continue;
        }
        const QPointF b = points[i + 1].position;
        // The step turned by 90 degrees and scaled to length 1: from (0, 0) to (50, 0) it is (0,
        // 1). Half of each end's own width along it gives the corners, so the sides taper with the
        // stroke.
        const QPointF n = QPointF(-(b.y() - a.y()), b.x() - a.x()) / QLineF(a, b).length();
        painter.drawPolygon(QPolygonF{a + n * widths[i] / 2, b + n * widths[i + 1] / 2,
                                      b - n * widths[i + 1] / 2, a - n * widths[i] / 2});
    }
    return out;
}

QImage paintedPen(const std::vector<StrokePoint>& raw, double thickness, QSize size,
                  QColor colour) {
    QImage out = filled(size, Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    StrokePainter(QSizeF(size)).paint(painter, raw, {BrushType::pen, colour, thickness, 0.3});
    return out;
}

// The shapes are chosen for outlines that fold over themselves, where holes, stray fill or double
// painting would appear.
TEST(StrokeOutline, CoversWhatEveryStepAndDiscWouldWithoutHoles) {
    const auto wave = [] {
        std::vector<StrokePoint> points;
        for (int i = 0; i < 40; ++i) {
            points.push_back({{20 + i * 9.0, 150 + 60 * std::sin(i / 3.0)}, 0, 0});
        }
        return points;
    };
    struct Case {
        const char* name;
        std::vector<StrokePoint> points;
        double thickness;
    };
    const std::vector<Case> cases{
        {"a gentle wave", wave(), 18},
        {"a zigzag with sharp corners",
         line({{20, 40}, {120, 260}, {200, 40}, {280, 260}, {380, 40}}), 24},
        {"a hairpin tighter than the stroke",
         line({{40, 100}, {300, 100}, {310, 110}, {300, 120}, {40, 125}}), 30},
        {"a small loop that crosses itself",
         line({{40, 200}, {200, 200}, {240, 160}, {200, 120}, {160, 160}, {200, 200}, {360, 200}}),
         20},
        {"one long sweep split where a piece ends",
         line({{10, 150}, {150, 140}, {260, 160}, {390, 150}}), 22},
        {"a scribble back over itself", line({{50, 50}, {350, 60}, {60, 70}, {340, 80}, {70, 90}}),
         26},
    };
    // Wider than one piece of the outline, so pieces meet along the way.
    const QSize size(400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = unionOfStepsAndDiscs(c.points, c.thickness, size);
        const QImage opaque = paintedPen(c.points, c.thickness, size, Qt::black);
        const QImage translucent = paintedPen(c.points, c.thickness, size, QColor(0, 0, 0, 128));
        int inked = 0;
        int missed = 0;
        int extra = 0;
        int uneven = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int want = qAlpha(expected.pixel(x, y));
                const int got = qAlpha(opaque.pixel(x, y));
                // Only pixels the reference fills completely or leaves wholly empty are judged, so
                // antialiased edges may differ a little.
                inked += want == 255 ? 1 : 0;
                missed += want == 255 && got < 128 ? 1 : 0;
                extra += want == 0 && got > 128 ? 1 : 0;
                const int half = qAlpha(translucent.pixel(x, y));
                // A single coat of the translucent colour has an alpha of 128, and a second coat
                // on top would give about 192. Inside the stroke the value must stay within 2 of
                // 128, and nowhere may it pass 130, which also catches overlaps along the edges.
                uneven += (got == 255 && std::abs(half - 128) > 2) || half > 130 ? 1 : 0;
            }
        }
        // Without this, two empty images would pass the three checks below.
        EXPECT_GT(inked, 1000);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(extra, 0);
        EXPECT_EQ(uneven, 0) << "where the stroke overlaps itself it must not darken";
    }
}

TEST(ArrowHead, ArmLengths) {
    struct Case {
        QSizeF image;
        double thickness;
        double arm;
    };
    // The expected lengths fit the largest of 10 px, 2 % of the longer side and three times the
    // thickness. For 4000 × 3000, thickness 5 gives max(10, 80, 15) = 80 and thickness 40 gives 3
    // × 40 = 120. On the small picture 2 % is only 6, so the 10 px minimum holds.
    for (const Case c : {Case{{4000, 3000}, 5, 80}, Case{{4000, 3000}, 40, 120},
                         Case{{300, 200}, 1, 10}, Case{{300, 200}, 0.1, 10}}) {
        SCOPED_TRACE(c.thickness);
        EXPECT_DOUBLE_EQ(arrowArmLength(c.thickness, c.image), c.arm);
    }
}

TEST(ArrowHead, GrowsWithItsProgress) {
    // A thin horizontal shaft to the right; the arms (20 px on 1000 × 500) point back to the
    // left at ±0.45 rad.
    const QSizeF image(1000, 500);
    Stroke stroke;
    stroke.points = line({{20, 100}, {150, 100}}, 2);
    stroke.brush = BrushType::arrow;
    stroke.color = Qt::red;
    stroke.thickness = 2;
    stroke.isArrow = true;
    // The angle is derived from the points, so they must be set first. It points from the tip back
    // along the shaft, hence pi for a line drawn to the right.
    computeArrowAnchor(stroke, image);
    ASSERT_TRUE(stroke.arrowAngle);
    EXPECT_NEAR(*stroke.arrowAngle, std::numbers::pi, 1e-9);
    const double arm = arrowArmLength(2, image);
    ASSERT_DOUBLE_EQ(arm, 20);
    const double angle = std::numbers::pi - 0.45;
    const QPointF direction(std::cos(angle), std::sin(angle));
    // Paints the arrow at the given progress and returns the strongest alpha near a spot the given
    // fraction along one arm. It changes the shared stroke, so each call sets its own progress.
    // The head's angle and progress reach the painter only through the stroke pointer.
    const auto headAlpha = [&](double progress, double along) {
        QImage out = filled(image.toSize(), Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        stroke.arrowProgress = progress;
        StrokePainter(image).paint(painter, stroke.points,
                                   {BrushType::arrow, Qt::red, 2, 1, &stroke});
        painter.end();
        // At 0.4 the spot is 8 px along the arm, near (143, 103). The shaft covers y from 99 to
        // 101, and the 3 × 3 search starts at row 102, so the shaft cannot be mistaken for the
        // head. The search absorbs the rounding to whole pixels.
        const QPoint at = (QPointF(150, 100) + direction * arm * along).toPoint();
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                most = std::max(most, qAlpha(out.pixel(at + QPoint(dx, dy))));
            }
        }
        return most;
    };
    EXPECT_EQ(headAlpha(0, 0.4), 0) << "no head at progress 0";
    EXPECT_GT(headAlpha(0.5, 0.4), 128);
    // At half progress the arm is 10 px long, and this spot is 18 px out.
    EXPECT_EQ(headAlpha(0.5, 0.9), 0) << "each arm half its length at 0.5";
    EXPECT_GT(headAlpha(1, 0.9), 128);
}

// Other colours glow in their own colour around a white core. Black is the exception: it keeps a
// black core and borrows a glow, since a black halo would not read as light.
TEST(NeonBrush, ColoursAndHalo) {
    EXPECT_EQ(neonColors(Qt::black).glow.rgba(), kBlackNeonGlow);
    EXPECT_EQ(neonColors(Qt::black).core, QColor(Qt::black));
    EXPECT_EQ(neonColors(QColor(0xFF0A84FF)).core, QColor(Qt::white));
    EXPECT_EQ(neonColors(QColor(0xFF0A84FF)).glow, QColor(0xFF0A84FF));

    QImage out = filled({400, 300}, Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    StrokePainter({400, 300})
        .paint(painter, line({{100, 150}, {300, 150}}),
               {BrushType::neon, Qt::black, 4, 1, nullptr});
    painter.end();
    // Beside the line, inside the halo (sigma 0.02 × 300 × 1.9 = 11.4): the violet glow.
    const QColor halo = QColor::fromRgba(out.pixel(200, 162));
    // Very faint premultiplied pixels lose colour precision, so the halo must be strong enough
    // before its hue is compared. The ratio of red to blue does not depend on how far the glow has
    // faded at this distance.
    ASSERT_GT(halo.alpha(), 20);
    const QColor glow = QColor::fromRgba(kBlackNeonGlow);
    EXPECT_NEAR(halo.redF() / halo.blueF(), glow.redF() / glow.blueF(), 0.05);
    EXPECT_EQ(out.pixel(200, 150) & 0xFFFFFFu, 0u) << "a black core";
}

TEST(MarkerBrush, OneStrokeDoesNotDarkenItselfButTwoDo) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    layer.setBrushType(BrushType::marker);
    layer.setCurrentColor(QColor(0xFF0000FF));
    // A loop that crosses itself at (100, 100).
    drawStroke(time, layer, {{40, 100}, {160, 100}, {160, 40}, {100, 40}, {100, 160}});
    QImage once = strokesOnly(layer);
    // The loop covers this pixel twice within one stroke, and (70, 100) only once, so equal alphas
    // show that the stroke is laid down as a single coat.
    const QRgb crossing = once.pixel(100, 100);
    const QRgb single = once.pixel(70, 100);
    EXPECT_EQ(qAlpha(crossing), qAlpha(single));
    EXPECT_NEAR(qAlpha(single), 128, 2) << "half the colour's alpha";
    drawStroke(time, layer, {{70, 60}, {70, 140}});
    const QImage twice = strokesOnly(layer);
    // The second stroke crosses the first here. Two coats of alpha 128 add up to about 192, some
    // 64 more than one, so a margin of 40 leaves room for rounding.
    EXPECT_GT(qAlpha(twice.pixel(70, 100)), qAlpha(single) + 40);
}

TEST(EraserBrush, ClearsStrokesNeverThePicture) {
    FakeTime time;
    QImage source = filled({200, 200}, QColor(0xFF336699));
    DrawImageLayer layer(source);
    layer.setNormalizedThickness(1);
    drawStroke(time, layer, {{20, 100}, {100, 100}, {180, 100}});
    layer.setBrushType(BrushType::eraser);
    // Set again after the change of brush, so that the eraser is at full width whatever thickness
    // belongs to it.
    layer.setNormalizedThickness(1);
    drawStroke(time, layer, {{100, 20}, {100, 100}, {100, 180}});
    time.advance(500ms);

    // The black ground differs from the source colour, so an eraser that cut through the picture
    // would show at the crossing.
    QImage scene = filled({200, 200}, Qt::black);
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::Antialiasing);
    layer.paintSourceAndStrokes(painter);
    painter.end();
    EXPECT_EQ(scene.pixel(100, 100), source.pixel(100, 100)) << "erased down to the source";
    EXPECT_EQ(scene.pixel(40, 100), layer.colorOf(BrushType::pen).rgba()) << "the rest stays";
    // Only the eraser passed here and no pen stroke did, so this pixel shows that erasing an empty
    // place leaves the picture alone.
    EXPECT_EQ(scene.pixel(100, 60), source.pixel(100, 60));
}

// The live scene as the layer paints it, into a frame under `device`.
QImage liveScene(DrawImageLayer& layer, const QTransform& device, QSize frame) {
    // Not const, because painting may fill or refresh the layer's cache. Calling it twice with the
    // clock still therefore tests both the first frame and the cached one. The render hints must
    // stay the same as in sceneInOneLayer for the images to be comparable.
    QImage out = filled(frame, Qt::black);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(device);
    layer.paintSourceAndStrokes(painter);
    return out;
}

// What the live scene must show, from the model: the source, then one layer over the picture
// with every finished stroke and the stroke in progress, composited once.
QImage sceneInOneLayer(const DrawImageLayer& layer, const QTransform& device, QSize frame) {
    // Takes the layer as const and paints from the stroke list, so it can neither use nor warm the
    // cache it is compared with.
    QImage out = filled(frame, Qt::black);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(device);
    // The picture is painted before the stroke layer opens. An eraser stroke then clears only what
    // lies in that layer.
    painter.drawImage(QPointF(0, 0), layer.image());
    PaintLayer strokes(painter, QRectF(QPointF(0, 0), layer.imageSize()));
    const StrokePainter brushes(layer.imageSize());
    for (std::size_t i = 0; i < layer.strokes().size(); ++i) {
        const Stroke& s = layer.strokes()[i];
        brushes.paint(strokes.painter(), s.points,
                      {s.brush, layer.strokeColorFor(i), s.thickness, s.dry, &s});
    }
    // The stroke in progress goes last, so it covers the finished ones, or erases them when the
    // brush is the eraser. With no stroke in progress the point list is empty and this adds
    // nothing. It has no Stroke object yet, so the pointer is null.
    brushes.paint(strokes.painter(), layer.currentPoints(),
                  {layer.brush(), layer.currentColor(), layer.brushThicknessImageSpace(),
                   DrawImageLayer::kLiveTail, nullptr});
    // The strokes reach the image only when the layer is composited, so this must come before the
    // return.
    strokes.finish();
    return out;
}

// Finished strokes of three brushes crossing the picture, one of them still drying.
void drawBackground(FakeTime& time, DrawImageLayer& layer) {
    // Leaves the pen selected, with the clock standing at the last point, so the final pen stroke
    // has not dried. Callers choose their own brush and thickness afterwards.
    layer.setNormalizedThickness(0.8);
    drawStroke(time, layer, {{10, 40}, {60, 50}, {120, 35}, {190, 45}});
    layer.setBrushType(BrushType::neon);
    drawStroke(time, layer, {{20, 150}, {80, 100}, {140, 60}, {180, 20}});
    layer.setBrushType(BrushType::marker);
    drawStroke(time, layer, {{30, 120}, {100, 110}, {170, 130}});
    layer.setBrushType(BrushType::pen);
    drawStroke(time, layer, {{40, 10}, {45, 80}, {50, 150}});
}

TEST(DrawImageLayerScene, ALiveStrokeOfEveryBrushShowsAsInOneLayerWithTheRest) {
    // Enlarged and off the pixel grid, like a zoomed editor.
    const QTransform device(1.5, 0, 0, 1.5, 7.25, 3.5);
    const QSize frame(320, 260);
    struct Path {
        const char* name;
        std::vector<QPointF> points;
    };
    const std::vector<Path> paths{
        {"across the strokes", {{15, 70}, {70, 90}, {120, 60}, {160, 100}, {185, 80}}},
        {"off the picture's edge", {{150, 150}, {185, 155}, {215, 150}, {260, 170}}},
        {"a tap", {{100, 100}}},
    };
    for (BrushType brush : kBrushTypes) {
        for (const Path& path : paths) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(brush) << " " << path.name);
            FakeTime time;
            // A fresh layer for each combination, so that the first frame below really starts
            // without a cache.
            DrawImageLayer layer(gradientPicture({200, 160}));
            drawBackground(time, layer);
            layer.setBrushType(brush);
            layer.setNormalizedThickness(0.7);
            layer.beginStroke(path.points.front(), 1);
            for (std::size_t i = 1; i < path.points.size(); ++i) {
                time.advance(20ms);
                layer.addPoint(path.points[i]);
            }
            // One reference serves both frames, because the clock does not move between them and
            // the drying stroke keeps its state.
            const QImage expected = sceneInOneLayer(layer, device, frame);
            EXPECT_EQ(pixelsApart(liveScene(layer, device, frame), expected, 2), 0)
                << "the first frame, which fills the cache";
            EXPECT_EQ(pixelsApart(liveScene(layer, device, frame), expected, 2), 0)
                << "a frame from the cache";
        }
    }
}

// A long stroke is painted after every added point, so whatever the layer keeps from earlier
// frames must stay correct as it grows. Midway the colour changes, and later the view, and both
// must reach the parts already drawn.
TEST(DrawImageLayerScene, AGrowingPenStrokeShowsFrameByFrameAsPaintedWhole) {
    const QTransform device(1.25, 0, 0, 1.25, 5.5, 3.25);
    const QTransform zoomed(1.5, 0, 0, 1.5, -40.5, 2.75);
    const QSize frame(1150, 420);
    FakeTime time;
    DrawImageLayer layer(gradientPicture({900, 320}));
    drawBackground(time, layer);
    layer.setBrushType(BrushType::pen);
    layer.setNormalizedThickness(0.6);
    layer.beginStroke({20, 160}, 1);
    for (int i = 1; i < 60; ++i) {
        SCOPED_TRACE(i);
        time.advance(20ms);
        layer.addPoint({20 + i * 14.0, 160 + 110 * std::sin(i / 4.0)});
        if (i == 30) {
            layer.setCurrentColor(QColor(0xFF34C759)); // the kept pieces must not keep the old one
        }
        const QTransform& view = i < 45 ? device : zoomed;
        const QImage live = liveScene(layer, view, frame);
        // Every frame is painted live, so kept pieces build up as in use, but only some are
        // compared. Frame 31 is added because it follows the colour change of frame 30 and is not
        // a multiple of 3. Frame 45 is the first under the new view.
        if (i % 3 == 0 || i == 31 || i == 45) {
            ASSERT_EQ(pixelsApart(live, sceneInOneLayer(layer, view, frame), 2), 0);
        }
    }
}

TEST(DrawImageLayerScene, EveryChangeOfTheStrokesRepaintsTheCachedOnes) {
    // At 1 or more the source is drawn as it is, as the reference draws it.
    const QTransform device(1.25, 0, 0, 1.25, 3.5, 2.25);
    const QSize frame(260, 210);
    struct Case {
        const char* name;
        std::function<void(FakeTime&, DrawImageLayer&)> change;
    };
    // Each change reaches the strokes by a different way: the list, the clock, the opacity or the
    // settled state. The drying case never touches the layer itself: 30 frames of 16 ms, 480 ms in
    // all, must be enough to make the cached strokes out of date.
    const std::vector<Case> cases{
        {"undo", [](FakeTime&, DrawImageLayer& l) { l.undo(); }},
        {"a new stroke",
         [](FakeTime& t, DrawImageLayer& l) {
             drawStroke(t, l, {{20, 20}, {150, 140}});
         }},
        {"the drying goes on",
         [](FakeTime& t, DrawImageLayer&) {
             for (int i = 0; i < 30; ++i) {
                 t.frame(16ms);
             }
         }},
        {"the closing fade", [](FakeTime&, DrawImageLayer& l) { l.driveSnapshotRevert(0.4); }},
        {"settled for the output", [](FakeTime&, DrawImageLayer& l) { strokesOnly(l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        DrawImageLayer layer(gradientPicture({200, 160}));
        // Taken while the layer is empty, so all four background strokes are newer than the
        // snapshot and the closing fade applies to them.
        layer.saveSnapshot();
        drawBackground(time, layer);
        // This frame also fills the cache, so it must come before the change.
        const QImage before = liveScene(layer, device, frame);
        c.change(time, layer);
        const QImage expected = sceneInOneLayer(layer, device, frame);
        EXPECT_EQ(pixelsApart(liveScene(layer, device, frame), expected, 2), 0);
        // The old frame has to differ visibly from the new state, or a cache that was never
        // refreshed would pass the check above.
        EXPECT_GT(pixelsApart(before, expected, 2), 20) << "a stale cache would show";
    }
}

// The finished strokes as painting them one after another into one layer gives them.
QImage strokesOneByOne(const DrawImageLayer& layer) {
    // The tail is given as 1 rather than read from the stroke, but the rest of a stroke's state,
    // such as the progress of an arrow head, still comes from the layer. The layer must therefore
    // be settled before the call.
    QImage out = filled(layer.imageSize().toSize(), Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintLayer strokes(painter, QRectF(QPointF(0, 0), layer.imageSize()));
    const StrokePainter brushes(layer.imageSize());
    for (std::size_t i = 0; i < layer.strokes().size(); ++i) {
        const Stroke& s = layer.strokes()[i];
        brushes.paint(strokes.painter(), s.points,
                      {s.brush, layer.strokeColorFor(i), s.thickness, 1, &s});
    }
    strokes.finish();
    return out;
}

TEST(StrokeBands, AnOutputPaintedInBandsHasThePixelsOfOnePainting) {
    // Big enough to be painted in several bands at once.
    const QSize size(2600, 1700);
    FakeTime time;
    DrawImageLayer layer(filled(size, Qt::white));
    // Points advance by the step and swing to either side along the unit normal of that step, so
    // the swing is in pixels whatever the step's length or direction.
    const auto wave = [](QPointF from, QPointF step, double swing, int count) {
        std::vector<QPointF> points;
        for (int i = 0; i < count; ++i) {
            const QPointF along = from + step * i;
            points.push_back(along + QPointF(-step.y(), step.x()) / std::hypot(step.x(), step.y()) *
                                         swing * std::sin(i / 2.5));
        }
        return points;
    };
    const std::vector<std::vector<QPointF>> shapes{
        wave({100, 300}, {60, 5}, 80, 40),    // long and wavy, across the width
        wave({300, 50}, {4, 55}, 60, 30),     // down through every band
        wave({2500, 100}, {-45, 48}, 30, 34), // diagonal
        {{1300, 850}, {1500, 820}, {1400, 700}, {1280, 900}, {1600, 900}}, // a knot mid-picture
        {{1900, 1200}},                                                    // a tap
        {{600, 1100}, {610, 1500}, {600, 1102}, {1200, 1400}},             // a hairpin
    };
    for (BrushType brush : kBrushTypes) {
        layer.setBrushType(brush);
        // The thickness grows with the brush's number, so the brushes reach different distances
        // across the borders between bands.
        layer.setNormalizedThickness(0.2 + 0.15 * static_cast<int>(brush));
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            if (brush == BrushType::neon && k == 0) {
                // Set at the first shape and not changed afterwards, so the remaining neon shapes
                // are black too.
                layer.setCurrentColor(Qt::black); // glows violet
            }
            std::vector<QPointF> points = shapes[k];
            for (QPointF& p : points) {
                // Each brush is shifted by its own multiple of (37, 29), so that later strokes do
                // not simply cover the same shapes of earlier ones. The shift is made on a copy
                // and does not add up.
                p += QPointF(37.0 * static_cast<int>(brush), 29.0 * static_cast<int>(brush));
            }
            // A zoom of 0.25 makes the strokes four times as thick in source pixels. It also
            // raises the spacing to 32 px, and the points lie farther apart than that.
            drawStroke(time, layer, points, 0.25);
        }
    }
    // Needed before the reference is painted: strokesOnly settles the layer by itself, but
    // strokesOneByOne cannot.
    layer.settleAnimations();
    const QImage expected = strokesOneByOne(layer);
    const QImage banded = strokesOnly(layer);
    int inked = 0;
    // Every seventh pixel in both directions gives 372 × 243, about 90,000 samples, of which at
    // least some 5.5 % must carry ink. The comparison below still uses the whole images.
    for (int y = 0; y < size.height(); y += 7) {
        for (int x = 0; x < size.width(); x += 7) {
            inked += qAlpha(expected.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 5000);
    EXPECT_EQ(pixelsApart(banded, expected, 1), 0);
}

// Two undos remove strokes that were there when the snapshot was taken, so restoring must bring
// strokes back and not merely drop the new one. Brush, colour and thickness are changed as well,
// since the snapshot covers them too.
TEST(DrawImageLayerSnapshot, UndoPastTheSnapshotThenCancelRestoresEverything) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    drawStroke(time, layer, {{10, 10}, {60, 10}});
    drawStroke(time, layer, {{10, 50}, {60, 50}});
    layer.saveSnapshot();
    layer.undo();
    layer.undo();
    layer.setBrushType(BrushType::neon);
    layer.setCurrentColor(Qt::green);
    layer.setNormalizedThickness(0.9);
    drawStroke(time, layer, {{10, 90}, {60, 90}});
    EXPECT_EQ(layer.strokes().size(), 1u);

    const Promise<void> restoring = layer.restoreSnapshotAnimated();
    // The restore is animated, and 20 frames of 16 ms give it 320 ms to finish. Events are
    // processed afterwards so that completion delivered through the event loop arrives before the
    // promise is checked.
    for (int i = 0; i < 20; ++i) {
        time.frame(16ms);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(restoring.isCompleted());
    EXPECT_EQ(layer.strokes().size(), 2u);
    EXPECT_EQ(layer.brush(), BrushType::pen);
    EXPECT_EQ(layer.colorOf(BrushType::neon), QColor(0xFFAF52DE));
    // The restored brush is the pen, and normalizedThickness speaks of the current brush, so neon
    // is selected again to read the value that was changed to 0.9.
    layer.setBrushType(BrushType::neon);
    EXPECT_DOUBLE_EQ(layer.normalizedThickness(), 0.5);
    EXPECT_DOUBLE_EQ(layer.fade(), 1.0);
}

TEST(DrawImageLayerSnapshot, TheClosingFadeTouchesOnlyNewStrokes) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    drawStroke(time, layer, {{10, 10}, {60, 10}});
    layer.saveSnapshot();
    drawStroke(time, layer, {{10, 50}, {60, 50}});
    layer.driveSnapshotRevert(0.5);
    // The stroke older than the snapshot stays opaque. The newer one has 255 × 0.5 = 127.5, which
    // may round either way.
    EXPECT_EQ(layer.strokeColorFor(0).alpha(), 255);
    EXPECT_NEAR(layer.strokeColorFor(1).alpha(), 128, 1);
    // A value above 1 is held at 1, so the newer stroke is fully opaque and its alpha does not
    // overflow.
    layer.driveSnapshotRevert(7);
    EXPECT_EQ(layer.strokeColorFor(1).alpha(), 255);
}

TEST(DrawImageLayerSnapshot, ExportSettlesADryingStroke) {
    FakeTime time;
    DrawImageLayer layer(filled({200, 200}, Qt::white));
    drawStroke(time, layer, {{10, 10}, {60, 10}, {110, 10}});
    // No time has passed since the last point, so the stroke is still drying. This makes sure the
    // call below has something to settle.
    EXPECT_LT(layer.strokes().back().dry, 1.0);
    strokesOnly(layer);
    EXPECT_DOUBLE_EQ(layer.strokes().back().dry, 1.0);
}

// The source point passes through the camera to (70, 100) and then through the viewer to (4 × 70 -
// 100, 4 × 100 - 50) = (180, 350). The way back must undo the viewer first and the camera second;
// the other order would land elsewhere.
TEST(DrawCoordinates, ViewerZoomLeavesSourcePixels) {
    const QTransform camera(2, 0, 0, 2, 10, 20);
    const QTransform viewer = QTransform::fromTranslate(-100, -50).scale(4, 4);
    const QPointF source(30, 40);
    const QPointF view = viewer.map(camera.map(source));
    const QPointF back = toSourcePoint(view, nullptr, camera, viewer);
    EXPECT_NEAR(back.x(), 30, 1e-9);
    EXPECT_NEAR(back.y(), 40, 1e-9);
    const TextViewPose pose = textEntityViewPose(nullptr, viewer);
    // The pose cancels the viewer's fourfold enlargement with 1 / 4, and as the viewer has no
    // rotation there is none to undo.
    EXPECT_DOUBLE_EQ(pose.scale, 0.25);
    EXPECT_DOUBLE_EQ(pose.rotation, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
