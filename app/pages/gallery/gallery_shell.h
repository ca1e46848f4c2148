#pragma once

#include "app/models/gallery/gallery_chrome_model.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/media_flight.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace tovik {

// What a gallery page or bar reaches of the shell it lies in: the chrome and its motion, the
// drag towards dismissal, the flight's fade and surface, the glass backdrop, the zoomed flag and
// the speed sheet.
class GalleryShell {
public:
    virtual ~GalleryShell() = default;

    // The shell as a widget: the glass backdrop is asked in its coordinates.
    virtual QWidget& shellWidget() = 0;
    virtual ChromeController& chrome() = 0;
    virtual const ChromeMotion& chromeMotion() const = 0;
    virtual vexo::ValueEmitter<double>& dragOffset() = 0;
    // The flight's eased progress: the backdrop and the chrome fade with it.
    virtual double flightProgress() const = 0;
    // What the backdrop and everything over the media fade with: the flight's progress while a
    // route drives it, else 1.
    virtual double flightOpacity() const = 0;
    // How a page paints its media at `media` (the page's coordinates) in this frame of the
    // flight: a central page is the flight's surface, which captures the media through
    // `paintMedia` (painting at the offset given) once `ready`; other pages paint themselves.
    virtual vexo::SurfacePaint
    surfacePaint(QWidget& page, bool central, const QRectF& media, bool ready,
                 const std::function<void(QPainter&, QPointF)>& paintMedia) = 0;
    virtual void chooseSpeed(double rate, std::function<void(double)> chosen) = 0;
    // A blurred copy of what lies under `rect` (the shell's coordinates), kept while nothing
    // beneath changed.
    virtual QImage glassBackdrop(const QRectF& rect) = 0;
    // Marks what lies beneath the glass as changed.
    virtual void contentMoved() = 0;
    // Whether the central photo is zoomed in: it then takes the drags.
    virtual vexo::ValueEmitter<bool>& zoomed() = 0;
    // Closes the gallery.
    virtual void dismiss() = 0;
};

// `color` with its alpha scaled by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace tovik
