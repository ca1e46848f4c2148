#include "app/pages/gallery/gallery_photo_page.h"

#include "app/core/design/design_colors.h"
#include "app/widgets/image_cache.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>

#include <utility>

namespace tovik {
namespace {

std::chrono::microseconds monotonicNow() {
    return vexo::clock().monotonic();
}

} // namespace

GalleryPhotoPage::GalleryPhotoPage(const GalleryItem& item,
                                   std::shared_ptr<GalleryItemController> controller,
                                   GalleryShell& shell, QWidget* parent)
    : QWidget(parent)
    , _shell(shell)
    , _controller(std::move(controller))
    , _zoom(QSizeF(item.pixelSize.value_or(QSize(1080, 1080))))
    , _preview([this] {
        update();
        _shell.contentMoved();
    })
    , _area(*this, vexo::GestureArea::Behavior::opaque) {
    setAttribute(Qt::WA_NoSystemBackground);
    _zoom.handOff.nudgePager = [this](double delta) {
        return _controller->nudgePager ? _controller->nudgePager(delta) : 0.0;
    };
    _zoom.handOff.settlePager = [this](double velocity) {
        if (_controller->settlePager) {
            _controller->settlePager(velocity);
        }
    };
    _zoom.handOff.dismissDrag = [this](double delta) {
        return _controller->onDrag ? _controller->onDrag(delta) : 0.0;
    };
    _zoom.handOff.dismissDragEnd = [this](double velocity) {
        if (_controller->onDragEnd) {
            _controller->onDragEnd(velocity);
        }
    };
    _area.onPointer = [this](const vexo::PointerEvent& event) {
        // A touchpad pinch is two fingers to the zoom's bookkeeping.
        const int weight = event.kind == vexo::PointerKind::touchpad ? 2 : 1;
        for (int i = 0; i < weight; ++i) {
            const int id = event.pointer * 2 + i;
            if (event.isStart()) {
                _zoom.pointerDown(id);
            } else if (event.isEnd()) {
                _zoom.pointerUp(id);
            }
        }
    };
    _scale.onStart = [this](const vexo::ScaleStartDetails& details) {
        _zoom.start(details.focalPoint, details.pointerCount, monotonicNow());
    };
    _scale.onUpdate = [this](const vexo::ScaleUpdateDetails& details) {
        _zoom.update(details.focalPoint, details.scale, details.pointerCount, monotonicNow());
    };
    _scale.onEnd = [this](const vexo::ScaleEndDetails&) { _zoom.end(); };
    _tap.onTapUp = [this](QPointF position) { _tapUpAt = position; };
    _tap.onTap = [this] { tapped(); };
    _tap.onDoubleTap = [this](QPointF position) { _zoom.doubleTap(position); };
    _area.add(_scale);
    _area.add(_tap);

    _subscriptions = vexo::Emitter::subscribe({&_zoom, _controller.get()}, [this] {
        publish();
        update();
        if (_controller->isCentral()) {
            _shell.contentMoved();
        }
    });
    _image.addListener([this] {
        update();
        if (_controller->isCentral()) {
            _shell.contentMoved();
        }
    });
    if (item.frames) {
        _stream = item.frames();
        if (_stream) {
            _stream->start([this](const PhotoFrame& frame) { onFrame(frame); });
        }
    }
    publish();
}

GalleryPhotoPage::~GalleryPhotoPage() {
    // The controller may outlive the page (the pager keeps it while the page is in its window).
    if (_subscriptions) {
        _subscriptions();
    }
    withdrawZoomState(&_shell.zoomed(), _controller->isCentral());
}

void GalleryPhotoPage::publish() {
    publishZoomState(&_shell.zoomed(), _controller->isCentral(), _zoom.isZoomed());
}

void GalleryPhotoPage::onFrame(const PhotoFrame& frame) {
    if (frame.quality == PhotoQuality::blurred) {
        if (frame.previewBytes) {
            _hasPreview = true;
            _preview.setBytes(*frame.previewBytes);
        }
        _image.offer(frame.quality, QImage());
        return;
    }
    if (!frame.provider) {
        return;
    }
    const std::optional<QImage> picture = imageCache().peek(*frame.provider);
    if (picture && !picture->isNull()) {
        _image.offer(frame.quality, *picture);
    }
}

void GalleryPhotoPage::tapped() {
    if (const auto edge = tapEdgeOf(_tapUpAt, size())) {
        const auto& turn =
            *edge == GalleryTapEdge::right ? _controller->goToNext : _controller->goToPrevious;
        if (turn) {
            turn();
        }
        return;
    }
    _shell.chrome().toggle();
}

void GalleryPhotoPage::setParallax(double parallax) {
    if (parallax != _parallax) {
        _parallax = parallax;
        update();
    }
}

QRectF GalleryPhotoPage::mediaRect() const {
    const QSizeF view = size();
    const QSizeF fitted = _zoom.contentSize() * fitScale(_zoom.contentSize(), view);
    const QPointF layout((view.width() - fitted.width()) / 2,
                         (view.height() - fitted.height()) / 2);
    const double s = _zoom.scale();
    return {_zoom.translation() + layout * s + QPointF(_parallax, 0), fitted * s};
}

bool GalleryPhotoPage::ready() const {
    if (!_image.top()) {
        return false;
    }
    // The blurred step is ready once its preview decoded; without one, or when it cannot be
    // decoded, the placeholder stands in.
    const auto* picture = std::any_cast<QImage>(&_image.top()->picture);
    const bool drawn = (picture && !picture->isNull()) || !_hasPreview ||
                       !_preview.image().isNull() || _preview.failed();
    return _image.ready() && drawn;
}

void GalleryPhotoPage::paintLayer(QPainter& painter, const ProgressiveLayer& layer,
                                  const QRectF& rect) const {
    const auto* picture = std::any_cast<QImage>(&layer.picture);
    if (picture && !picture->isNull()) {
        painter.drawImage(rect, *picture);
        return;
    }
    if (!_preview.image().isNull()) {
        _preview.paint(painter, rect, PreviewFit::fill);
    } else {
        painter.fillRect(rect, withOpacity(designColors().palette().onMedia, 0.08));
    }
}

void GalleryPhotoPage::paintMedia(QPainter& painter, QPointF offset) const {
    const QRectF rect = mediaRect().translated(offset);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_image.under()) {
        paintLayer(painter, *_image.under(), rect);
    }
    if (_image.top()) {
        painter.setOpacity(painter.opacity() * _image.topOpacity());
        paintLayer(painter, *_image.top(), rect);
    }
    painter.restore();
}

void GalleryPhotoPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    const vexo::SurfacePaint mode =
        _shell.surfacePaint(*this, _controller->isCentral(), mediaRect(), ready(),
                            [this](QPainter& into, QPointF at) { paintMedia(into, at); });
    if (mode == vexo::SurfacePaint::covered) {
        return;
    }
    if (mode == vexo::SurfacePaint::fading) {
        painter.setOpacity(_shell.flightProgress());
    }
    paintMedia(painter, QPointF());
}

void GalleryPhotoPage::resizeEvent(QResizeEvent*) {
    _zoom.setViewport(size());
}

} // namespace tovik
