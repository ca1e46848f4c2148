/*
 * Lays a narrow strip over the right edge of a scroll view and paints a thumb whose place and
 * length come from the view's scroll position. Two animations drive the look: _press widens the
 * thumb and _fade sets its opacity. Scrolling makes the thumb visible through scrolled(), and a
 * press on it opens a scroll drag that the mouse handlers feed and end. thumbRect() works in the
 * view's coordinates, so painting and hit testing shift its result into the strip's own.
 */
#include "app/widgets/desktop_scrollbar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

DesktopScrollbar::DesktopScrollbar(vexo::ScrollView& view)
    : QWidget(&view), _view(&view), _press(motion().state.duration()), _fade(kFadeDuration) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    auto repaint = [this] { update(); };
    vexo::Dispose& life = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_press, repaint), life);
    vexo::disposeBy(vexo::subscribe(_fade,
                                    [this] {
                                        // At zero opacity the strip lets the mouse through, so an
                                        // invisible thumb does not block the content below it.
                                        setAttribute(Qt::WA_TransparentForMouseEvents,
                                                     _fade.value() <= 0);
                                        update();
                                    }),
                    life);
    vexo::disposeBy(vexo::subscribe(view.position(), repaint), life);
    vexo::disposeBy(vexo::subscribe(view.position().isScrolling(), [this] { scrolled(); }), life);
    // The handler above runs only when _fade notifies, so the initial hidden state has to be set
    // by hand.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    view.installEventFilter(this);
    place();
    raise();
}

DesktopScrollbar::~DesktopScrollbar() {
    // The subscriptions call into this object and read its animations. Ending them here, before
    // the members are destroyed, keeps a late notification from reaching a half-destroyed
    // scrollbar.
    vexo::lifetimeOf(*this).dispose();
}

double DesktopScrollbar::thickness() const {
    const double t = motion().state.curve(_press.value());
    return kThickness + (kPressedThickness - kThickness) * t;
}

// For a view and viewport 606 high with a scroll range of 606, the track is 600 and the thumb 600
// * 606 / 1212 = 300 long. At 303 pixels the fraction is 0.5, so the top is 3 + 0.5 * 300 = 153.
// Scrolling past either end leaves the thumb at that end, because the fraction is clamped.
QRectF DesktopScrollbar::thumbRect() const {
    if (!_view) {
        return {};
    }
    const vexo::ScrollPosition& position = _view->position();
    const double range = position.maxScrollExtent() - position.minScrollExtent();
    if (!position.hasContentDimensions() || range <= 0) {
        return {};
    }
    const double track = _view->height() - 2 * kMargin;
    const double viewport = position.viewportDimension();
    const double length = std::clamp(track * viewport / (viewport + range), kMinThumbLength, track);
    const double fraction =
        std::clamp((position.pixels() - position.minScrollExtent()) / range, 0.0, 1.0);
    const double t = thickness();
    return {_view->width() - kMargin - t, kMargin + fraction * (track - length), t, length};
}

bool DesktopScrollbar::eventFilter(QObject* watched, QEvent* event) {
    // The view is our parent; comparing through the parent avoids reading `_view` as a
    // ScrollView while the view's own destructor has already run.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopScrollbar::place() {
    if (!_view) {
        return;
    }
    // Wide enough for the pressed thumb with a margin on both sides: 8 + 2 * 3 = 14. The strip can
    // therefore keep its width while the thumb grows.
    const int side = static_cast<int>(kPressedThickness + 2 * kMargin);
    setGeometry(_view->width() - side, 0, side, _view->height());
}

void DesktopScrollbar::scrolled() {
    if (!_view || !_view->position().isScrolling().value()) {
        scheduleFade();
        return;
    }
    _fadeTimer.reset();
    _fade.setValue(1.0); // appears at once
    raise();
}

void DesktopScrollbar::scheduleFade() {
    if (_press.value() > 0 || _drag) {
        return;
    }
    _fadeTimer = vexo::timers().oneShot(kFadeDelay, [this] { _fade.reverse(); });
}

void DesktopScrollbar::paintEvent(QPaintEvent*) {
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty() || _fade.value() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_fade.value());
    painter.setPen(Qt::NoPen);
    painter.setBrush(designColors().palette().border);
    const double t = motion().state.curve(_press.value());
    const double radius = kRadius + (kPressedRadius - kRadius) * t;
    // In a view 400 wide the strip starts at x 386 and a resting thumb at 394, so the thumb is
    // drawn at 8.
    painter.drawRoundedRect(thumb.translated(-x(), -y()), radius, radius);
}

void DesktopScrollbar::mousePressEvent(QMouseEvent* event) {
    // The grab area reaches one margin beyond the thumb on both sides, which makes a resting thumb
    // 9 wide to the pointer instead of 3.
    const QRectF thumb = thumbRect().translated(-x(), -y()).adjusted(-kMargin, 0, kMargin, 0);
    if (!_view || !thumb.contains(event->position())) {
        event->ignore(); // the content under it takes the press
        return;
    }
    _fadeTimer.reset();
    _press.setDuration(motion().state.duration());
    _press.forward();
    _lastY = event->globalPosition().y();
    _view->position().hold();
    _drag = _view->position().drag();
}

void DesktopScrollbar::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag || !_view) {
        return;
    }
    const vexo::ScrollPosition& position = _view->position();
    const QRectF thumb = thumbRect();
    // Only the free run of the thumb, without its own length, unlike the track in thumbRect().
    // With a free run of 300 and a range of 606, moving 10 down passes -20.2 to the drag.
    const double track = _view->height() - 2 * kMargin - thumb.height();
    const double range = position.maxScrollExtent() - position.minScrollExtent();
    const double dy = event->globalPosition().y() - _lastY;
    _lastY = event->globalPosition().y();
    if (track > 0) {
        // The thumb follows the pointer: the content moves the other way, scaled to its range.
        _drag->update(-dy * range / track);
    }
}

void DesktopScrollbar::mouseReleaseEvent(QMouseEvent*) {
    // Moving the pointer out empties _drag before end() runs, so code called back from end()
    // already sees no drag.
    if (auto drag = std::move(_drag)) {
        drag->end(0.0);
    }
    _press.reverse();
    scheduleFade();
}

} // namespace tovik
