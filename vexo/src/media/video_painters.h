#pragma once

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

namespace vexo {

// The play glyph drawn over videos: a filled triangle 15 wide and 18 high, 1.5 px right of the
// centre of its box so that it looks centred.
struct PlayTrianglePainter {
    QColor color;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const PlayTrianglePainter& old) const { return old.color != color; }
};

// The pause glyph: two rounded bars 4.5 wide and 18 high, 4.5 apart, centred.
struct PauseBarsPainter {
    QColor color;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const PauseBarsPainter& old) const { return old.color != color; }
};

// The transfer ring: a round-capped arc on a circle of radius min(w, h) / 2 - 4.75 centred in
// its box. With `progress` it starts at the top and sweeps that share of the circle clockwise
// (clamped to 0..1: nothing at 0 or below); without, a quarter arc that starts at `spin` - pi/2
// and turns as the owner turns `spin`.
struct RadialRingPainter {
    static constexpr double kStrokeWidth = 2.25;
    static constexpr double kInset = 4.75;

    QColor color;
    double strokeWidth = kStrokeWidth;
    double spin = 0.0;
    std::optional<double> progress;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const RadialRingPainter& old) const {
        return old.color != color || old.spin != spin || old.progress != progress ||
               old.strokeWidth != strokeWidth;
    }
};

} // namespace vexo
