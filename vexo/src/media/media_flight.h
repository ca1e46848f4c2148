#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// Where a closing flight lands: the thumbnail's rectangle on screen (none when it is not
// built) and its corner radius.
struct FlightTarget {
    std::optional<QRectF> rect;
    double radius = 0;
};

// A thumbnail as a flight leaves it or lands on it: its rectangle in its window's coordinates,
// its corner radius and its picture now.
struct FlightSource {
    QRectF windowRect;
    double radius = 0;
    QImage picture;
};

// What the flight paints over the page in one frame: the picture's rectangle and corner radius
// (global coordinates), its opacity, and the pictures it blends: `base` covered by
// `frozenPage` at `frozenBlend` (a close that interrupted the opening), then `top` at `blend`.
struct FlightFrame {
    QRectF rect;
    double radius = 0;
    double opacity = 1;
    QImage base;
    QImage frozenPage;
    double frozenBlend = 0;
    QImage top;
    double blend = 0;
};

// What the page's media does in a frame of the flight.
enum class SurfacePaint {
    // The page paints its media itself: the flight has landed, or there is nothing to fly.
    self,
    // The flight draws the media; the page leaves its place empty.
    covered,
    // Nothing flies: the media fades with the flight's progress at its place.
    fading,
};

// The state of one full-screen screen's flight between a thumbnail and the page's media, without
// widgets: the opening picture flies from the thumbnail to the media's rectangle and blends into
// a capture of the media once it is ready (over the rest of the flight, or in a 75 ms hand-off
// after the frame when the media became ready only after the flight ended); closing flies the
// media back to the then current thumbnail and blends into a fresh picture of it, or, with no
// thumbnail on screen, shrinks to 85 % while it fades out. The flight owns the page capture and
// the close picture; the opening picture is the screen's.
class MediaFlight {
public:
    static constexpr std::chrono::milliseconds kHandoff{75};

    MediaFlight();
    ~MediaFlight();
    MediaFlight(const MediaFlight&) = delete;
    MediaFlight& operator=(const MediaFlight&) = delete;

    // The opening picture and where it starts; no picture, no start.
    void setOpening(QImage picture, std::optional<QRectF> rect, double radius);

    // The route's animation value (0 closed, 1 open) and whether it runs in reverse; eased
    // here. `closeTarget` is asked once when a close begins. Answers the generation of a close
    // that began in this step, whose picture `closePictureArrived` then takes.
    std::optional<int> step(double value, bool reversing,
                            const std::function<FlightTarget()>& closeTarget);

    // A close picture that arrives for the close of `generation`: dropped when that close was
    // taken back or the flight is gone.
    void closePictureArrived(int generation, QImage picture);

    // The page's media paints at `global` in this frame; `ready` says whether it shows its real
    // content, `capture` takes a picture of it (a null image on failure).
    SurfacePaint surfacePaint(const QRectF& global, bool ready,
                              const std::function<QImage()>& capture);

    // The flying picture of this frame over the media now at `surfaceRect` (none: where it last
    // painted), inside a layer whose global bounds are `layerBounds`; none when nothing flies.
    std::optional<FlightFrame> frame(std::optional<QRectF> surfaceRect, const QRectF& layerBounds);

    // Repaints of the painter and of the surface, and the hand-off's start after the frame.
    std::function<void()> repaint;
    std::function<void(std::function<void()>)> afterFrame;

    void dispose();

    double progress() const { return _progress; }
    bool closing() const { return _closing; }
    bool disposed() const { return _disposed; }
    bool landed() const { return _landed; }
    bool covering() const { return _covering; }
    bool transporting() const;
    double openBlend() const;
    double closeBlend() const;
    const QImage& pageImage() const { return _pageImage; }
    const QImage& closeImage() const { return _closeImage; }
    const std::optional<QRectF>& closeFrom() const { return _closeFrom; }
    // Where the picture was painted in the flight's last frame.
    const std::optional<QRectF>& flyingRect() const { return _flyingRect; }
    const std::optional<double>& frozenOpenBlend() const { return _frozenOpenBlend; }
    double handoffValue() const { return _handoffValue; }
    int generation() const { return _generation; }

private:
    int beginClose(const FlightTarget& target);
    void resetClose();
    void startHandoff();
    void invalidate();

    double _progress = 0;
    bool _closing = false;
    bool _disposed = false;
    QImage _openImage;
    std::optional<QRectF> _openRect;
    double _openRadius = 0;
    QImage _pageImage;
    QImage _closeImage;
    std::optional<QRectF> _lastSurfaceRect;
    std::optional<QRectF> _closeRect;
    double _closeRadius = 0;
    std::optional<QRectF> _flyingRect;
    std::optional<QRectF> _closeFrom;
    bool _recapture = false;
    bool _covering = false;
    bool _landed = false;
    double _closeStartProgress = 1;
    double _closeFromRadius = 0;
    double _flyingRadius = 0;
    double _lastBlend = 0;
    std::optional<double> _frozenOpenBlend;
    std::optional<double> _pageCaptureProgress;
    std::optional<double> _closeImageProgress;
    double _handoffValue = 0;
    int _generation = 0;
    std::unique_ptr<AnimationController> _handoff;
    // Lets a hand-off scheduled after the frame find out the flight is gone.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

// `image` scaled to cover `target`, centred, the excess cut equally on both sides.
void drawCovering(QPainter& painter, const QImage& image, const QRectF& target);

// Paints one frame of a flight: the pictures blended inside the frame's rounded rectangle.
void paintFlightFrame(QPainter& painter, const FlightFrame& frame);

} // namespace vexo
