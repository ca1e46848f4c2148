/*
 * Paints a growing stroke by splitting its outline into pieces and caching the older ones as
 * pixels. Each paint() recomputes the pieces, restarts the cache if keeps() rejects it, fills
 * newly settled pieces into the image and composites that, then fills the last few on top through
 * a temporary layer. The kept paths and the image must change together, since comparing the paths
 * is what vouches for the pixels.
 */
#include "vexo/src/media/editors/growing_stroke.h"

#include "vexo/src/media/editors/paint_layer.h"
#include "vexo/src/media/editors/tapered_stroke.h"

#include <algorithm>

namespace vexo {

namespace {

// How many of the newest pieces stay open: the tail's taper and the next window of samples
// reach back no further.
constexpr std::size_t kOpenPieces = 3;

} // namespace

// Pieces are filled one by one, so where two overlap a translucent colour would build up, while an
// opaque one just covers itself.
bool GrowingStroke::paints(const StrokeLook& look) {
    return (look.brush == BrushType::pen || look.brush == BrushType::arrow) &&
           look.color.alpha() == 255 && look.stroke == nullptr;
}

void GrowingStroke::reset() {
    _kept.clear();
    _image = QImage();
    _inked = QRect();
}

bool GrowingStroke::keeps(const QPainter& painter, const QRect& deviceRect, const StrokeLook& look,
                          const std::vector<QPainterPath>& pieces) const {
    // The transform, rectangle, colour and hints all shape the kept pixels. The size test also
    // stops std::equal from reading past the end of the pieces.
    if (_image.isNull() || _device != painter.deviceTransform() || _deviceRect != deviceRect ||
        _color != look.color || _hints != painter.renderHints() || pieces.size() < _kept.size()) {
        return false;
    }
    return std::equal(_kept.begin(), _kept.end(), pieces.begin());
}

void GrowingStroke::restart(const QPainter& painter, const QRect& deviceRect,
                            const StrokeLook& look) {
    _device = painter.deviceTransform();
    _deviceRect = deviceRect;
    _color = look.color;
    _hints = painter.renderHints();
    _kept.clear();
    _image = QImage(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
    _image.fill(Qt::transparent);
    _inked = QRect();
}

void GrowingStroke::paint(QPainter& painter, const QRect& deviceRect,
                          const std::vector<StrokePoint>& points, const StrokeLook& look) {
    const std::vector<QPainterPath> pieces =
        taperedStrokePieces(points, look.thickness, look.tailFactor);
    if (!keeps(painter, deviceRect, look, pieces)) {
        restart(painter, deviceRect, look);
    }
    // The rectangle's top-left device pixel lands on pixel (0, 0) of the image.
    const QTransform onImage =
        _device * QTransform::fromTranslate(-deviceRect.left(), -deviceRect.top());
    // With 10 pieces, 7 are settled and 3 open; at 11, only index 7 is newly filled. With 3 or
    // fewer, none is settled.
    const std::size_t settled = pieces.size() > kOpenPieces ? pieces.size() - kOpenPieces : 0;
    if (_kept.size() < settled) {
        QPainter canvas(&_image);
        canvas.setRenderHints(_hints);
        canvas.setTransform(onImage);
        for (std::size_t i = _kept.size(); i < settled; ++i) {
            canvas.fillPath(pieces[i], look.color);
            _kept.push_back(pieces[i]);
            // Control points enclose their curve, so this rectangle covers the fill without
            // computing exact bounds.
            _inked |= onImage.mapRect(pieces[i].controlPointRect()).toAlignedRect() & _image.rect();
        }
    }
    if (!_inked.isEmpty()) {
        PaintLayer::composite(painter, _image, deviceRect.topLeft(), _inked);
    }
    QRectF open;
    for (std::size_t i = settled; i < pieces.size(); ++i) {
        open |= pieces[i].controlPointRect();
    }
    PaintLayer layer(painter, open, 1.0, deviceRect);
    if (layer.isEmpty()) {
        return;
    }
    for (std::size_t i = settled; i < pieces.size(); ++i) {
        layer.painter().fillPath(pieces[i], look.color);
    }
    layer.finish();
}

} // namespace vexo
