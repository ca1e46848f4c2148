// How the compose page takes the pointer and the keys: page turns, the drag that pulls the
// page away, zooming and panning a photo, taps on a video, and the keys.

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/simulation.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/media/compose/compose_page_view.h"
#include "vexo/src/media/compose/compose_video_preview.h"
#include "vexo/src/media/dismiss_carrier.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vexo {

void ComposePageView::mousePressEvent(QMouseEvent* event) {
    setFocus(); // a press on the media takes the focus from the caption
    if (event->button() != Qt::LeftButton) {
        return;
    }
    finishSettle(); // a new press takes the page where the motion was going
    _press = PagePress{event->position(), event->position(), pressClock(), 0, false};
}

void ComposePageView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // A notch is 120 eighths of a degree; a smooth wheel's fractions zoom by as much in parts.
    zoomBy(std::pow(kZoomPerNotch, event->angleDelta().y() / 120.0), event->position());
}

bool ComposePageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ComposePageView::mouseMoveEvent(QMouseEvent* event) {
    if (!_press || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF delta = event->position() - _press->start;
    if (_model.focusedEntry().zoomed().value() && !_press->paging) {
        // A zoomed photo pans under the pointer.
        ValueEmitter<QTransform>& viewer = _model.focusedEntry().viewer();
        const QPointF step = event->position() - _press->last;
        viewer.setValue(keptOnPhoto(
            _model.focusedEntry(), viewer.value() * QTransform::fromTranslate(step.x(), step.y())));
        _press->last = event->position();
        _press->panned = true;
        return;
    }
    if (!_press->paging) {
        if (QLineF(QPointF(), delta).length() < kPageSlop) {
            return;
        }
        if (std::abs(delta.x()) <= std::abs(delta.y())) {
            if (_handedOver) {
                _press.reset();
                return;
            }
            // Up or down: the page follows the pointer, to be let go past a quarter.
            _press->dismissing = true;
        } else if (!canPage()) {
            _press.reset(); // not a page turn (and no longer a tap)
            return;
        } else {
            _press->paging = true;
            prepareNeighbours();
        }
    }
    if (_press->dismissing) {
        const qint64 now = pressClock();
        if (now > _press->lastMs) {
            _press->velocity =
                (event->position().y() - _press->last.y()) / double(now - _press->lastMs);
        }
        _press->last = event->position();
        _press->lastMs = now;
        setDismissOffset(delta.y());
        return;
    }
    const qint64 now = pressClock();
    if (now > _press->lastMs) {
        _press->velocity =
            (event->position().x() - _press->last.x()) / double(now - _press->lastMs);
    }
    _press->last = event->position();
    _press->lastMs = now;
    setPageOffset(resisted(delta.x()));
}

void ComposePageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!_press || event->button() != Qt::LeftButton) {
        return;
    }
    const PagePress press = *_press;
    _press.reset();
    if (press.dismissing) {
        const double dy = event->position().y() - press.start.y();
        const bool flung =
            std::abs(press.velocity) >= kDismissFlingPxPerMs && pressClock() - press.lastMs < 100;
        if (std::abs(dy) > height() / 4.0 || flung) {
            _actions.cancel();
            return;
        }
        springDismissBack(press.velocity * 1000); // not far enough: back in place
        return;
    }
    if (press.paging) {
        const double dx = event->position().x() - press.start.x();
        const bool flung =
            std::abs(press.velocity) >= kPageFlingPxPerMs && pressClock() - press.lastMs < 100;
        const int step = (dx < -width() / 4.0 || (flung && press.velocity < 0))  ? 1
                         : (dx > width() / 4.0 || (flung && press.velocity > 0)) ? -1
                                                                                 : 0;
        settlePage(step);
        return;
    }
    if (!press.panned) {
        tapMedia(event->position());
    }
}

void ComposePageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        _model.showPage(_model.currentIndex().value() - 1);
        return;
    case Qt::Key_Right:
        _model.showPage(_model.currentIndex().value() + 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _actions.submit();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ComposePageView::setDismissOffset(double offset) {
    if (offset == _dismissOffset) {
        return;
    }
    _dismissOffset = offset;
    if (_videoView) {
        placeVideo();
    }
    update();
}

QTransform ComposePageView::dismissTransform() const {
    if (_dismissOffset == 0 || height() <= 0) {
        return {};
    }
    const double scale =
        1 - 0.1 * std::clamp(std::abs(_dismissOffset) / (height() / 4.0), 0.0, 1.0);
    const double cx = width() / 2.0;
    QTransform t = QTransform::fromTranslate(-cx, 0);
    t *= QTransform::fromScale(scale, scale);
    t *= QTransform::fromTranslate(cx, _dismissOffset);
    return t;
}

void ComposePageView::zoomBy(double factor, QPointF at) {
    ComposeEntry& entry = _model.focusedEntry();
    if (!entry.isImage() || !entry.isCameraPlaced() || _handedOver || factor <= 0) {
        return;
    }
    const QTransform viewer = entry.viewer().value();
    const double scale = viewer.m11();
    const double next = std::clamp(scale * factor, kMinZoom, kMaxZoom);
    if (next == scale) {
        return;
    }
    const double f = next / scale;
    QTransform about = QTransform::fromTranslate(-at.x(), -at.y());
    about *= QTransform::fromScale(f, f);
    about *= QTransform::fromTranslate(at.x(), at.y());
    QTransform zoomed = viewer * about;
    if (next <= 1.0) {
        zoomed = QTransform::fromScale(next, next); // back at or below 1: centred again
        const QPointF centre = entry.fitRect().value().center();
        zoomed = QTransform::fromTranslate(-centre.x(), -centre.y()) * zoomed *
                 QTransform::fromTranslate(centre.x(), centre.y());
    }
    entry.viewer().setValue(next > 1.0 ? keptOnPhoto(entry, zoomed) : zoomed);
    entry.zoomed().setValue(next > 1.0);
}

QTransform ComposePageView::keptOnPhoto(ComposeEntry& entry, QTransform viewer) const {
    const QImage& picture = shownImage(entry);
    const QTransform camera =
        showsOutput(entry) ? entry.cropOutputCamera() : entry.camera().value();
    const QRectF shown = (camera * viewer).mapRect(QRectF(picture.rect()));
    const QRectF fit = entry.fitRect().value();
    const auto correction = [](double low, double high, double fitLow, double fitHigh) {
        if (high - low <= fitHigh - fitLow) {
            return (fitLow + fitHigh) / 2 - (low + high) / 2;
        }
        if (low > fitLow) {
            return fitLow - low;
        }
        return high < fitHigh ? fitHigh - high : 0.0;
    };
    return viewer * QTransform::fromTranslate(
                        correction(shown.left(), shown.right(), fit.left(), fit.right()),
                        correction(shown.top(), shown.bottom(), fit.top(), fit.bottom()));
}

void ComposePageView::springDismissBack(double velocity) {
    if (_dismissOffset == 0) {
        return;
    }
    const double from = _dismissOffset;
    auto spring = std::make_shared<SpringSimulation>(DismissCarrier::spring(), from, 0.0, velocity);
    runSettle(
        [this, from, spring](double seconds) {
            const double next = spring->x(seconds);
            // A spring that would carry the page past its rest stops it there instead.
            if ((next > 0) != (from > 0) || next == 0 || spring->isDone(seconds)) {
                return true;
            }
            setDismissOffset(next);
            return false;
        },
        [this] { setDismissOffset(0); });
}

void ComposePageView::settlePage(int step) {
    const double from = _pageOffset;
    const double to = step > 0 ? -width() : step < 0 ? width() : 0.0;
    const double seconds = double(kPageSettle.count()) / 1000;
    runSettle(
        [this, from, to, seconds](double elapsed) {
            if (elapsed >= seconds) {
                return true;
            }
            setPageOffset(from + (to - from) * Curves::easeOut(elapsed / seconds));
            return false;
        },
        // The neighbour lies where the item in view will be: it becomes the item in view.
        [this, step] {
            setPageOffset(0);
            if (step != 0) {
                _model.showPage(_model.currentIndex().value() + step);
            }
        });
}

void ComposePageView::runSettle(std::function<bool(double seconds)> step,
                                std::function<void()> end) {
    finishSettle();
    _settleEnd = std::move(end);
    auto start = std::make_shared<std::optional<std::chrono::microseconds>>();
    _settleFrames = frameTicker().everyFrame(
        [this, step = std::move(step), start](std::chrono::microseconds time) {
            if (!*start) {
                *start = time;
            }
            if (step(double((time - **start).count()) / 1e6)) {
                finishSettle(); // the last thing this frame does: it ends the motion
            }
        });
}

void ComposePageView::finishSettle() {
    if (!_settleFrames) {
        return;
    }
    _settleFrames.reset();
    if (auto end = std::exchange(_settleEnd, nullptr)) {
        end();
    }
}

qint64 ComposePageView::pressClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool ComposePageView::canPage() const {
    return _model.entries().size() >= 2 && !_model.focusedEntry().zoomed().value() && !_handedOver;
}

double ComposePageView::resisted(double dx) const {
    const int index = _model.currentIndex().value();
    const bool beyond =
        (dx > 0 && index == 0) || (dx < 0 && std::size_t(index) + 1 >= _model.entries().size());
    return beyond ? dx / 3 : dx;
}

void ComposePageView::setPageOffset(double offset) {
    if (offset == _pageOffset) {
        return;
    }
    _pageOffset = offset;
    placeVideo();
    update();
}

void ComposePageView::prepareNeighbours() {
    for (int step : {-1, 1}) {
        const int index = _model.currentIndex().value() + step;
        if (index >= 0 && std::size_t(index) < _model.entries().size()) {
            ComposeEntry& neighbour = *_model.entries()[std::size_t(index)];
            if (neighbour.isImage() && !neighbour.source()) {
                detach(neighbour.ensureSource());
            }
        }
    }
}

void ComposePageView::tapMedia(QPointF at) {
    ComposeEntry& entry = _model.focusedEntry();
    ComposeVideo* video = entry.video();
    if (!video || !video->isInitialized()) {
        return;
    }
    if (video->isPlaying()) {
        video->pause();
        return;
    }
    const QRectF disc(entry.fitRect().value().center() -
                          QPointF(ComposeVideoPreview::kPlayDisc, ComposeVideoPreview::kPlayDisc) /
                              2,
                      QSizeF(ComposeVideoPreview::kPlayDisc, ComposeVideoPreview::kPlayDisc));
    if (disc.contains(at)) {
        video->resume();
    }
}

} // namespace vexo
