#pragma once

#include <QRectF>

namespace tovik {

// The envelope form's header as the form scrolls: over the first 190 pixels the big title
// scrolls away more slowly than the fields and fades, the emblem shrinks from its place under
// the bar into the bar, where it docks beside the bar's own title as that title fades in, and
// the sheet's top corners straighten during the last 24. Everything is in the form's own
// coordinates (its top at 0, the bar 60 high), a function of the scroll offset alone.
struct EnvelopeFormHeader {
    static constexpr double kBar = 60;
    static constexpr double kHeight = 190;
    static constexpr double kEmblemWidth = 84;
    static constexpr double kDockedEmblemWidth = 20;
    static constexpr double kSheetRadius = 24;
    // Where the emblem stands open, below the form's top.
    static constexpr double kEmblemTop = 66;
    // The big title's top in the scrolled header: below the emblem and the space around it.
    static constexpr double kTitleTop = kEmblemWidth / (178.0 / 250.0) + 6 + 12;

    // 0 open, 1 collapsed.
    double collapse = 0;
    // The bar's title: its left edge and how much of it shows.
    double barTitleLeft = 0;
    double barTitleOpacity = 0;
    // The emblem's box.
    QRectF emblem;
    // How far the big title is moved down within the header (it scrolls at 0.7 of the speed),
    // and how much of it shows.
    double titleDrop = 0;
    double titleOpacity = 1;
    // The radius of the sheet's top corners.
    double sheetRadius = kSheetRadius;
    // Where the sheet's colour starts behind the content, under the sheet's rounded corners.
    double fillTop = 0;
};

// The header at scroll `offset` in a form `width` wide whose bar title is `barTitleWidth` wide.
EnvelopeFormHeader envelopeFormHeaderAt(double offset, double width, double barTitleWidth);

// How far the form's page has turned from the envelope's face colour to its flap colour at
// `flightMs` of the sending flight (0 before it).
double envelopeFormPageTurn(double flightMs);

// How much of the flying card shows after a missed landing: all of it until the hold at 1800 ms,
// then it fades out over 300 ms while the time runs on.
double envelopeMissedLandingOpacity(double flightMs);

} // namespace tovik
