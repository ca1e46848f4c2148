#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <optional>
#include <vector>

namespace vexo {

enum class BrushType { pen = 0, arrow = 1, marker = 2, neon = 3, eraser = 4 };

inline constexpr std::array<BrushType, 5> kBrushTypes{
    BrushType::pen, BrushType::arrow, BrushType::marker, BrushType::neon, BrushType::eraser};

// The constants of one brush. Thicknesses and spacing are in editor units: logical pixels of the
// editor at the camera's scale, before any viewer zoom.
struct BrushSpec {
    QRgb defaultColor;
    double defaultThickness; // normalised, 0..1
    double minThickness;
    double maxThickness;
    double spacing; // the nearest two accepted points may lie
    bool dries;     // thins its tail after the stroke ends
};

const BrushSpec& brushSpec(BrushType brush);

// One sampled point of a stroke, in source pixels.
struct StrokePoint {
    QPointF position;
    double speed = 0.0; // smoothed, source pixels per second
    double width = 0.0; // smoothed stroke width at this point
};

// One finished stroke. The arrow head grows (`arrowProgress`) and pen-like strokes dry (`dry`, the
// tail factor) after the stroke ends.
struct Stroke {
    std::vector<StrokePoint> points;
    BrushType brush = BrushType::pen;
    QColor color;
    double thickness = 1.0; // source pixels
    bool isArrow = false;
    double arrowProgress = 0.0;
    std::optional<QPointF> arrowTip;
    std::optional<double> arrowAngle; // from the tip back along the shaft
    double dry = 1.0;
};

// A Catmull-Rom spline through the raw points (marker and neon).
QPainterPath smoothCenterPath(const std::vector<StrokePoint>& points);

// How long each arm of an arrow head is, on an image of `imageSize`.
double arrowArmLength(double thickness, QSizeF imageSize);

// Sets the arrow head's tip and direction of a finished stroke (nothing for fewer than two
// points).
void computeArrowAnchor(Stroke& stroke, QSizeF imageSize);

struct NeonColors {
    QColor core;
    QColor glow;
};
// A near-black neon keeps its colour as the core and glows violet; any other colour gets a white
// core inside a halo of its own colour.
NeonColors neonColors(const QColor& color);
inline constexpr QRgb kBlackNeonGlow = 0xFF440881;

struct NeonLengths {
    double middle; // width of the tinted middle line
    double base;   // the halo's blur grows from this
};
NeonLengths neonRenderConstants(QSizeF imageSize);

} // namespace vexo
