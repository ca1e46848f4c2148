/*
 * Computes the picture that flies between a thumbnail and a full-screen page, in both directions.
 * On each tick step() sets the progress and starts or takes back a close; surfacePaint() then
 * records where the page is, captures it when ready and decides whether the flight covers it;
 * frame() turns that state into a rectangle, opacity and image layers for paintFlightFrame.
 * frame() gives nothing until surfacePaint() has found the page covered. A generation number ties
 * a closing picture that arrives later to the close that asked for it.
 */
#include "vexo/src/media/media_flight.h"

#include "vexo/src/anim/named_curves.h"

#include <QPainterPath>

#include <algorithm>

namespace vexo {
namespace {

QRectF lerpRect(const QRectF& a, const QRectF& b, double k) {
    return {a.x() + (b.x() - a.x()) * k, a.y() + (b.y() - a.y()) * k,
            a.width() + (b.width() - a.width()) * k, a.height() + (b.height() - a.height()) * k};
}

double lerp(double a, double b, double k) {
    return a + (b - a) * k;
}

} // namespace

MediaFlight::MediaFlight() = default;

MediaFlight::~MediaFlight() {
    dispose();
}

void MediaFlight::setOpening(QImage picture, std::optional<QRectF> rect, double radius) {
    _openImage = std::move(picture);
    // Without a picture the rectangle is dropped too, and the page fades in where it stands.
    _openRect = _openImage.isNull() ? std::nullopt : rect;
    _openRadius = _openImage.isNull() ? 0 : radius;
}

std::optional<int> MediaFlight::step(double value, bool reversing,
                                     const std::function<FlightTarget()>& closeTarget) {
    const double x = std::clamp(value, 0.0, 1.0);
    // Both ways start fast and land slowly.
    _progress = reversing ? 1 - Curves::easeOutCubic(1 - x) : Curves::easeOutCubic(x);
    std::optional<int> began;
    // A close that has reached 0 may be stepped once more without `reversing`; it still counts as
    // closing and is not reset.
    const bool closingNow = reversing || (_closing && x == 0);
    if (closingNow && !_closing) {
        // The caller must pass this number back to closePictureArrived.
        began = beginClose(closeTarget ? closeTarget() : FlightTarget{});
    } else if (!closingNow && _closing) {
        resetClose();
    }
    invalidate();
    return began;
}

bool MediaFlight::transporting() const {
    if (_closing || _progress < 1) {
        return true;
    }
    if (_landed) {
        return false;
    }
    // At full progress the flight still covers the page until its capture exists and has faded in
    // completely.
    return _pageImage.isNull() || openBlend() < 1;
}

double MediaFlight::openBlend() const {
    if (!_pageCaptureProgress) {
        return 0;
    }
    // A page captured only at the end leaves no progress to fade over and would divide by zero
    // below, so the timed handoff drives the blend.
    if (*_pageCaptureProgress == 1) {
        return _handoffValue;
    }
    const double p0 = *_pageCaptureProgress;
    // Captured at 0.4, the page is half blended in at 0.7.
    return std::clamp((_progress - p0) / (1 - p0), 0.0, 1.0);
}

double MediaFlight::closeBlend() const {
    if (!_closeImageProgress || *_closeImageProgress == 0) {
        return 0;
    }
    const double p1 = *_closeImageProgress;
    // The closing picture fades in over the progress left when it arrived: from 0.8, it is at 0.75
    // when progress reaches 0.2.
    return std::clamp((p1 - _progress) / p1, 0.0, 1.0);
}

int MediaFlight::beginClose(const FlightTarget& target) {
    _closing = true;
    _closeStartProgress = _progress;
    _closeRect = target.rect;
    _closeRadius = target.rect ? target.radius : 0;
    // Interrupted in flight, the close starts from the rectangle last computed, so the picture
    // does not jump. From a landed page the start stays open until surfacePaint captures the page.
    if (_covering && !_landed && _flyingRect) {
        _closeFrom = _flyingRect;
        _closeFromRadius = _flyingRadius;
    } else {
        _closeFrom.reset();
        _closeFromRadius = 0;
    }
    if (!_closeFrom || _openImage.isNull()) {
        // The page is captured again as it looks now (zoomed, another item).
        _pageImage = QImage();
        _recapture = true;
    } else {
        // The mix of opening picture and page is held as it was, and the closing picture fades in
        // over it.
        _frozenOpenBlend = _lastBlend;
        _recapture = false;
    }
    return ++_generation;
}

void MediaFlight::closePictureArrived(int generation, QImage picture) {
    if (_disposed || generation != _generation || picture.isNull()) {
        return; // a late picture of a close that was taken back is dropped here
    }
    _closeImage = std::move(picture);
    _closeImageProgress = _progress;
    if (repaint) {
        repaint();
    }
}

void MediaFlight::resetClose() {
    // A new number makes a picture still under way for this close stale.
    ++_generation;
    _closing = false;
    _recapture = false;
    _closeFrom.reset();
    _frozenOpenBlend.reset();
    _closeRect.reset();
    _closeImageProgress.reset();
    _closeImage = QImage();
}

SurfacePaint MediaFlight::surfacePaint(const QRectF& global, bool ready,
                                       const std::function<QImage()>& capture) {
    if (global.isEmpty()) {
        return SurfacePaint::self;
    }
    _lastSurfaceRect = global;
    _covering = transporting() || (!_landed && !ready);
    if (!_covering) {
        // Once landed, a page that is not ready no longer brings the cover back.
        _landed = true;
        return SurfacePaint::self;
    }
    if (ready && (_pageImage.isNull() || _recapture) && capture) {
        QImage taken = capture();
        if (!taken.isNull()) {
            _pageImage = std::move(taken);
            // Only the first capture of an opening sets where the blend starts; a recapture must
            // not restart it.
            if (!_closing && !_pageCaptureProgress) {
                _pageCaptureProgress = _progress;
                if (_progress == 1) {
                    startHandoff();
                }
            }
            _recapture = false;
            if (!_closeFrom && _closing) {
                _closeFrom = global;
            }
        }
    }
    if ((!_closing && !_openImage.isNull()) || !_pageImage.isNull()) {
        return SurfacePaint::covered;
    }
    return SurfacePaint::fading;
}

std::optional<FlightFrame> MediaFlight::frame(std::optional<QRectF> surfaceRect,
                                              const QRectF& layerBounds) {
    const std::optional<QRectF> r = surfaceRect ? surfaceRect : _lastSurfaceRect;
    if (!r || !_covering) {
        return std::nullopt;
    }
    FlightFrame out;
    if (!_closing) {
        // Without an opening rectangle both ends are the page's own, so only the opacity changes.
        out.rect = lerpRect(_openRect.value_or(*r), *r, _progress);
        out.radius = lerp(_openRadius, 0, _progress);
        out.opacity = _openRect ? 1.0 : _progress;
    } else {
        const QRectF from = _closeFrom.value_or(*r);
        // Runs from 1 at the start of the close to 0: begun at progress 0.6, it is 0.5 at 0.3.
        const double k =
            _closeStartProgress == 0 ? 0.0 : std::clamp(_progress / _closeStartProgress, 0.0, 1.0);
        // With no target on the visible layer, the page shrinks about its centre and fades: at k
        // 0.5 it has 0.925 of its size and half its opacity.
        if (_closeRect && _closeRect->intersects(layerBounds)) {
            out.rect = lerpRect(*_closeRect, from, k);
            out.radius = lerp(_closeRadius, _closeFromRadius, k);
            out.opacity = 1;
        } else {
            const double shrink = 0.85 + 0.15 * k;
            QRectF scaled(0, 0, from.width() * shrink, from.height() * shrink);
            scaled.moveCenter(from.center());
            out.rect = scaled;
            out.radius = 0;
            out.opacity = k;
        }
    }
    // Kept for beginClose, which may need this geometry as its starting point.
    _flyingRect = out.rect;
    _flyingRadius = out.radius;
    if (!_closing) {
        out.base = _openImage.isNull() ? _pageImage : _openImage;
        out.top = _pageImage;
        out.blend = openBlend();
    } else {
        out.base = _frozenOpenBlend ? _openImage : _pageImage;
        out.top = _closeImage;
        out.blend = closeBlend();
        if (_frozenOpenBlend && !_pageImage.isNull()) {
            out.frozenPage = _pageImage;
            out.frozenBlend = *_frozenOpenBlend;
        }
    }
    if (out.base.isNull()) {
        return std::nullopt;
    }
    // Without an opening picture, base and top are the same image. Drawn twice at opacity 0.5 and
    // blend 0.5, it would show at 0.625.
    if (!out.top.isNull() && out.top.cacheKey() == out.base.cacheKey()) {
        out.top = QImage();
    }
    _lastBlend = out.blend;
    return out;
}

void MediaFlight::startHandoff() {
    if (!afterFrame) {
        return;
    }
    // The callback runs later, when the flight may be destroyed, disposed or closing; the weak
    // pointer is tested before any member is touched.
    afterFrame([this, life = std::weak_ptr<int>(_life)] {
        if (life.expired() || _disposed || _closing) {
            return;
        }
        if (!_handoff) {
            _handoff = std::make_unique<AnimationController>(kHandoff);
            _handoff->addListener([this] {
                _handoffValue = _handoff->value();
                invalidate();
            });
        }
        _handoff->setValue(0.0);
        _handoff->forward();
    });
}

void MediaFlight::invalidate() {
    if (repaint) {
        repaint();
    }
}

// Also run by the destructor, and harmless when repeated. Clearing `repaint` ends the calls to the
// owner, and the new generation turns late pictures away.
void MediaFlight::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    ++_generation;
    _pageImage = QImage();
    _closeImage = QImage();
    repaint = nullptr;
    _handoff.reset();
}

void drawCovering(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    const QSizeF size = image.size();
    // The larger ratio fills the target and crops the rest: a 400 by 300 image on 100 by 100 gives
    // 1/3, a 300 by 300 crop starting at x 50.
    const double s = std::max(target.width() / size.width(), target.height() / size.height());
    const QSizeF crop(target.width() / s, target.height() / s);
    const QRectF source(
        QPointF((size.width() - crop.width()) / 2, (size.height() - crop.height()) / 2), crop);
    painter.drawImage(target, image, source);
}

void paintFlightFrame(QPainter& painter, const FlightFrame& frame) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame.rect, frame.radius, frame.radius);
    painter.setClipPath(clip);
    painter.setOpacity(frame.opacity);
    // The base keeps the frame's full opacity while the layers above fade in. Fading it out at the
    // same time would let the background through, leaving 0.75 coverage halfway.
    drawCovering(painter, frame.base, frame.rect);
    if (!frame.frozenPage.isNull()) {
        painter.setOpacity(frame.opacity * frame.frozenBlend);
        drawCovering(painter, frame.frozenPage, frame.rect);
    }
    if (!frame.top.isNull()) {
        painter.setOpacity(frame.opacity * frame.blend);
        drawCovering(painter, frame.top, frame.rect);
    }
    painter.restore();
}

} // namespace vexo
