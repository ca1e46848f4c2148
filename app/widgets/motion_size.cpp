/*
 * Interpolates its own preferred size between two child sizes while the child sits at the final
 * one. A layout request, seen by the widget or by its filter on the child, starts a run of the
 * progress value; each change of that value updates the size hint and places the child again.
 */
#include "app/widgets/motion_size.h"

#include "app/core/design/design_motion.h"

#include <QEvent>

#include <cmath>

namespace tovik {

std::chrono::microseconds motionSizeDuration(const MotionToken& token) {
    if (token.duration().count() <= 0) {
        return std::chrono::microseconds{1};
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(token.duration());
}

// The token is kept by reference, so it must outlive the widget. Progress starts at 1, which shows
// the child's first size without animating to it.
MotionSize::MotionSize(const MotionToken& token, Qt::Alignment alignment, QWidget* child,
                       QWidget* parent)
    : QWidget(parent)
    , _token(token)
    , _alignment(alignment)
    , _child(child)
    , _progress(std::chrono::milliseconds{0}, 1.0) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        child->show();
        _from = _to = QSizeF(child->sizeHint());
    }
    subscribe(_progress, [this] {
        updateGeometry();
        place();
    });
}

// Going from a height of 100 to 200, a progress of 0.25 gives 125.
QSizeF MotionSize::currentSize() const {
    const double t = _progress.value();
    return {_from.width() + (_to.width() - _from.width()) * t,
            _from.height() + (_to.height() - _from.height()) * t};
}

QSize MotionSize::sizeHint() const {
    const QSizeF size = currentSize();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void MotionSize::childChanged() {
    if (!_child) {
        return;
    }
    const QSizeF target(_child->sizeHint());
    // One change can be reported by both event() and eventFilter(); without this check the second
    // report would restart the run.
    if (target == _to) {
        return;
    }
    // Must be taken before _to and the progress change, as it is computed from them. A run from
    // 100 to 200 interrupted at 150 therefore continues from 150 without a jump.
    _from = currentSize();
    _to = target;
    _progress.setValue(0);
    _progress.animateTo(1.0, motionSizeDuration(_token),
                        [this](double t) { return _token.curve(t); });
    updateGeometry();
    place();
}

// Offsets may be negative: a child 160 wide in a width of 100 lies at -30 when centred and at -60
// when aligned right. The parts outside are clipped by this widget.
void MotionSize::place() {
    if (!_child) {
        return;
    }
    const QSize size = _to.toSize();
    int x = 0;
    if (_alignment & Qt::AlignHCenter) {
        x = (width() - size.width()) / 2;
    } else if (_alignment & Qt::AlignRight) {
        x = width() - size.width();
    }
    int y = 0;
    if (_alignment & Qt::AlignVCenter) {
        y = (height() - size.height()) / 2;
    } else if (_alignment & Qt::AlignBottom) {
        y = height() - size.height();
    }
    _child->setGeometry(x, y, size.width(), size.height());
}

void MotionSize::resizeEvent(QResizeEvent*) {
    place();
}

// A child whose preferred size changed asks its parent for a new layout; one whose own layout
// changed gets the request itself first.
bool MotionSize::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        childChanged();
    }
    return QWidget::event(event);
}

bool MotionSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _child && event->type() == QEvent::LayoutRequest) {
        childChanged();
    }
    // The event is observed and not consumed, so the child still handles its own request.
    return QWidget::eventFilter(watched, event);
}

} // namespace tovik
