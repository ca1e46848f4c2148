#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace tovik {

// The corner radii of a card: the same radius at both top corners and at both bottom ones.
struct EnvelopeCorners {
    double top = 0;
    double bottom = 0;
    friend bool operator==(const EnvelopeCorners&, const EnvelopeCorners&) = default;
};

// The geometry of an envelope card of one width. Lengths are those of the design card of
// 178 x 250 at the scale width / 178; the flap is seen in a slight perspective from above.
class EnvelopeShape {
public:
    static constexpr double kDesignWidth = 178;
    static constexpr double kDesignHeight = 250;
    // The flap angle at which the flap is seen edge-on; turned further it shows its inside.
    static const double edgeOn;

    explicit EnvelopeShape(double width) : _width(width), _scale(width / kDesignWidth) {}
    // The shape of scale 1: the chat bubble's corners and the stamp's size.
    static const EnvelopeShape& bubble();

    double width() const { return _width; }
    double scale() const { return _scale; }
    // The design height at this scale; a taller box keeps it for the flap's perspective.
    double height() const { return kDesignHeight * _scale; }
    // The tip of the closed flap, where the stamp or the seal sits.
    QPointF sealCentre() const { return {_width / 2, 88 * _scale}; }
    // The side of the seal's square on the card.
    double sealSide() const { return 84 * _width / 230; }

    // The top corners sharpen while the flap opens through its first 0.3 rad.
    EnvelopeCorners cornersAt(double turn) const;
    EnvelopeCorners corners() const { return cornersAt(0); }
    // The back of the card, a rounded rectangle over `size`.
    QPainterPath back(const QSizeF& size, double turn) const;
    // The front pocket: the card with a V cut out at the top.
    QPainterPath front(const QSizeF& size, double turn) const;
    // The flap hinged on the top edge, opened by `turn` (0 closed over the front, pi open).
    QPainterPath flap(double turn) const;

private:
    double _width;
    double _scale;
};

// A tilt about the horizontal line through `origin` by `degrees`, seen from `depth` away: a
// positive angle tips the part above the origin away (drawn smaller) and the part below it
// towards the viewer.
QTransform envelopeLean(QPointF origin, double degrees, double depth);

// A unit-mass spring from 0 to 1 with start speed 0, given its undamped period in milliseconds
// and its damping ratio. It holds no state: every value is a closed-form function of the
// elapsed time, so an animation built from springs can be held at any frame or run backwards.
class EnvelopeSpring {
public:
    EnvelopeSpring(double periodMs, double damping);

    double stiffness() const { return _omega * _omega; }
    double dampingCoefficient() const { return 2 * _damping * _omega; }
    // The position after `ms`; 0 before the start (and for NaN).
    double at(double ms) const;
    // The speed after `ms` divided by the peak speed: a pulse from 0 up to 1 and back.
    double kick(double ms) const;
    // The speed in units per second after `seconds`.
    double velocity(double seconds) const;

private:
    double position(double seconds) const;

    double _omega;
    double _damping;
    double _peakSpeed;
};

// clamp((x - a) / (b - a), 0, 1).
double envelopeSpan(double x, double a, double b);

} // namespace tovik
