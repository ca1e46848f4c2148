// How the compose page takes the pointers and the keys: page turns, the drag that pulls the
// page away, zooming and panning a photo, taps on a video, and the keys.

#include "vexo/src/anim/curves.h"
#include "vexo/src/anim/simulation.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/media/compose/compose_page_view.h"
#include "vexo/src/media/compose/compose_video_preview.h"
#include "vexo/src/media/dismiss_carrier.h"

#include <QKeyEvent>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vexo {

// Connects one pointer area to two recognisers. The scale recogniser's start creates `_gesture`,
// its updates move the page or the photo by it, and its end consumes it; the tap recogniser only
// serves videos. A point over a child widget that takes the mouse fails the hit test.
void ComposePageView::takePointers() {
    // A pointer on the bars is theirs; the player and the flight layer take none.
    _area.hitTest = [this](QPointF at) { return childAt(at.toPoint()) == nullptr; };
    _area.onPointer = [this](const PointerEvent& event) {
        if (event.phase != PointerPhase::down) {
            return;
        }
        setFocus(); // a press on the media takes the focus from the caption
        if (event.buttons & kPrimaryButton) {
            finishSettle(); // a new press takes the page where the motion was going
        }
    };
    _pointers.onStart = [this](const ScaleStartDetails& details) {
        _gesture = PointerGesture{details.focalPoint, details.focalPoint, PointerMotion::undecided,
                                  _model.focusedEntry().viewer().value().m11()};
    };
    _pointers.onUpdate = [this](const ScaleUpdateDetails& details) { followPointers(details); };
    _pointers.onEnd = [this](const ScaleEndDetails& details) { letGoPointers(details.velocity); };
    _tap.onTapUp = [this](QPointF at) { tapMedia(at); };
    _area.add(_pointers);
    _area.add(_tap);
}

// The motion is decided before the switch, so the update that crosses the slop already moves
// something. Paging and dismissing use the whole distance from the start, while zooming pans by
// the change since the last update.
void ComposePageView::followPointers(const ScaleUpdateDetails& details) {
    if (!_gesture) {
        return;
    }
    _gesture->last = details.focalPoint;
    decideMotion(details);
    const QPointF moved = details.focalPoint - _gesture->start;
    switch (_gesture->motion) {
    case PointerMotion::zooming: {
        // From the zoom it started with, so that fingers spread and closed again come back to
        // exactly that zoom; past a limit they start over from it, so that turning back zooms
        // back at once.
        const double wanted = _gesture->zoomFrom * details.scale;
        const double zoom = std::clamp(wanted, kMinZoom, kMaxZoom);
        if (zoom != wanted) {
            // If the limit were 4, a start zoom of 2 with a scale of 2.5 would ask for 5, and
            // `zoomFrom` becomes 4 / 2.5 = 1.6. Easing the scale back to 2.4 then gives 3.84 at
            // once, where the old start would still give 4.8 and stay clamped.
            _gesture->zoomFrom = zoom / details.scale;
        }
        moveViewer(details.focalPointDelta, zoom, details.focalPoint);
        break;
    }
    case PointerMotion::dismissing:
        setDismissOffset(moved.y());
        break;
    case PointerMotion::paging:
        setPageOffset(resisted(moved.x()));
        break;
    case PointerMotion::undecided:
    case PointerMotion::ignored:
        break;
    }
}

// A chosen motion lasts until the release, with one exception: a second pointer turns paging or
// dismissing into zooming. An ignored motion stays ignored even then. On a photo that is already
// zoomed one finger is enough to pan, without waiting for the slop.
void ComposePageView::decideMotion(const ScaleUpdateDetails& details) {
    PointerMotion& motion = _gesture->motion;
    const bool twoOrMore = details.pointerCount >= 2;
    if (twoOrMore && (motion == PointerMotion::paging || motion == PointerMotion::dismissing)) {
        abandonMotion();
    }
    if (motion == PointerMotion::zooming || motion == PointerMotion::ignored) {
        return;
    }
    if (twoOrMore || _model.focusedEntry().zoomed().value()) {
        motion = PointerMotion::zooming;
        return;
    }
    if (motion != PointerMotion::undecided) {
        return;
    }
    const QPointF moved = details.focalPoint - _gesture->start;
    if (QLineF(QPointF(), moved).length() < kPageSlop) {
        return;
    }
    // The longer axis decides and a tie counts as vertical, so a move of (20, 20) pulls the page
    // away.
    if (std::abs(moved.x()) <= std::abs(moved.y())) {
        motion = _handedOver ? PointerMotion::ignored : PointerMotion::dismissing;
    } else if (canPage()) {
        motion = PointerMotion::paging;
        prepareNeighbours();
    } else {
        motion = PointerMotion::ignored;
    }
}

// Called only for paging or dismissing. The offset glides back to rest while the fingers zoom, and
// the return to undecided lets `decideMotion` go on to choose zooming in the same call.
void ComposePageView::abandonMotion() {
    if (_gesture->motion == PointerMotion::paging) {
        settlePage(0);
    } else {
        springDismissBack(0);
    }
    _gesture->motion = PointerMotion::undecided;
}

void ComposePageView::letGoPointers(QPointF velocity) {
    // Taken out first, so an end without a start, or a second end, does nothing.
    const std::optional<PointerGesture> gesture = std::exchange(_gesture, std::nullopt);
    if (!gesture) {
        return;
    }
    const QPointF moved = gesture->last - gesture->start;
    if (gesture->motion == PointerMotion::dismissing) {
        const bool flung = std::abs(velocity.y()) >= kDismissFlingPxPerS;
        // Up and down count alike, in distance as in speed: more than a quarter of the height or a
        // fast enough fling closes the page.
        if (std::abs(moved.y()) > height() / 4.0 || flung) {
            _actions.cancel();
            return;
        }
        springDismissBack(velocity.y()); // not far enough: back in place
        return;
    }
    if (gesture->motion == PointerMotion::paging) {
        const bool flung = std::abs(velocity.x()) >= kPageFlingPxPerS;
        // Counts the finger's real distance, not the resisted one. At a width of 800, a drag to
        // -210 gives 1 and one to 210 gives -1. A fast fling to the left is tested before any move
        // to the right, so it gives 1 even after a drag to 210.
        const int step = (moved.x() < -width() / 4.0 || (flung && velocity.x() < 0))  ? 1
                         : (moved.x() > width() / 4.0 || (flung && velocity.x() > 0)) ? -1
                                                                                      : 0;
        settlePage(step);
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
        // The base class ignores keys it has no use for, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}

void ComposePageView::setDismissOffset(double offset) {
    if (offset == _dismissOffset) {
        return;
    }
    _dismissOffset = offset;
    // The player is a view of its own, so repainting this widget would not move it.
    if (_videoView) {
        placeVideo();
    }
    update();
}

QTransform ComposePageView::dismissTransform() const {
    if (_dismissOffset == 0 || height() <= 0) {
        return {};
    }
    // Shrinks by up to a tenth over the first quarter of the height: at height 800 an offset of
    // 100 gives 1 - 0.1 * 0.5 = 0.95, and from 200 on it stays 0.9.
    const double scale =
        1 - 0.1 * std::clamp(std::abs(_dismissOffset) / (height() / 4.0), 0.0, 1.0);
    const double cx = width() / 2.0;
    // In Qt's order the left factor applies first: the middle of the top edge goes to the origin,
    // the page is scaled there, and then it goes back, lowered by the offset.
    QTransform t = QTransform::fromTranslate(-cx, 0);
    t *= QTransform::fromScale(scale, scale);
    t *= QTransform::fromTranslate(cx, _dismissOffset);
    return t;
}

void ComposePageView::moveViewer(QPointF pan, double zoom, QPointF at) {
    ComposeEntry& entry = _model.focusedEntry();
    if (!entry.isImage() || !entry.isCameraPlaced() || _handedOver || !(zoom > 0)) {
        return;
    }
    const QTransform viewer = entry.viewer().value();
    const double scale = viewer.m11();
    const double next = std::clamp(zoom, kMinZoom, kMaxZoom);
    // The viewer already holds its own scale, so only the missing factor is applied: from 2 to 3
    // that is 1.5. The pan comes first, and the scaling around `at` then leaves the point under
    // the fingers in place. This relies on the viewer holding nothing but an even scale and a
    // shift.
    const double f = next / scale;
    QTransform moved = viewer * QTransform::fromTranslate(pan.x(), pan.y());
    moved *= QTransform::fromTranslate(-at.x(), -at.y());
    moved *= QTransform::fromScale(f, f);
    moved *= QTransform::fromTranslate(at.x(), at.y());
    if (next <= 1.0) {
        // Back at or below 1: centred again.
        const QPointF centre = entry.fitRect().value().center();
        moved = QTransform::fromTranslate(-centre.x(), -centre.y()) *
                QTransform::fromScale(next, next) *
                QTransform::fromTranslate(centre.x(), centre.y());
    }
    // The viewer is set before the flag, so whoever listens to `zoomed` already finds the new
    // transform.
    entry.viewer().setValue(next > 1.0 ? keptOnPhoto(entry, moved) : moved);
    entry.zoomed().setValue(next > 1.0);
}

QTransform ComposePageView::keptOnPhoto(ComposeEntry& entry, QTransform viewer) const {
    const QImage& picture = shownImage(entry);
    const QTransform camera =
        showsOutput(entry) ? entry.cropOutputCamera() : entry.camera().value();
    const QRectF shown = (camera * viewer).mapRect(QRectF(picture.rect()));
    const QRectF fit = entry.fitRect().value();
    // Gives the shift for one axis. With a fit from 0 to 400, a photo shown from 50 to 700 moves
    // by -50 and one from -500 to 300 by 100, so no gap opens at an edge. One from 150 to 350 is
    // smaller than the fit and is centred, moving by -50.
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
    // Starts at the release speed, so the page goes on as the finger left it.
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

// A step of 1 slides left and -1 slides right; 0 returns to the item in view. At a width of 800,
// letting go at -250 with step 1 runs on to -800; the offset then drops to 0 as the next item
// becomes current, so the picture seems to stay where it is.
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
    // Completes the motion under way before its end is replaced; otherwise a page turn still
    // waiting in that end would be lost.
    finishSettle();
    _settleEnd = std::move(end);
    // Shared, because the frame callback is not mutable and could not write to a captured value.
    // The first frame sets the start, so the motion begins at 0 seconds whenever that frame comes.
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
    // The handle and the end are both cleared before the end runs, so an end that starts another
    // motion or comes back here finds nothing left to finish.
    _settleFrames.reset();
    if (auto end = std::exchange(_settleEnd, nullptr)) {
        end();
    }
}

bool ComposePageView::canPage() const {
    return _model.entries().size() >= 2 && !_model.focusedEntry().zoomed().value() && !_handedOver;
}

double ComposePageView::resisted(double dx) const {
    const int index = _model.currentIndex().value();
    const bool beyond =
        (dx > 0 && index == 0) || (dx < 0 && std::size_t(index) + 1 >= _model.entries().size());
    // Past the first or last item the page follows at a third: dragging the first one right by 90
    // px moves it 30.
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
            // Decoding starts detached when paging begins, so the drag does not wait for it.
            // Videos and photos that are already decoded are passed over.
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
    // A playing video pauses on a tap anywhere on the media, while a paused one resumes only
    // inside the square around the play disc, corners included.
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
