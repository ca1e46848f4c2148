/*
 * Shows one bubble in a widget, repaints it when its media change or its stamp fades, and turns
 * mouse events into gestures. The press, move and release handlers find the part under the pointer
 * through hitAt(), which measures the bubble for the widget's width first. A press on a link goes
 * to _linkGesture and one elsewhere on the bubble to _longPress; the release then picks the
 * action, unless a long press has already run.
 */
#include "app/widgets/message/message_bubble.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tovik {

MessageBubbleView::MessageBubbleView(std::unique_ptr<MessageBubble> bubble, QWidget* parent)
    : QWidget(parent)
    , _bubble(std::move(bubble))
    , _longPress([this] { return bubbleRect().size(); },
                 [this](QPointF, QPointF global) {
                     // A long press on the message ends a link gesture too, so that the release
                     // cannot also act on a link.
                     _linkGesture.cancel();
                     if (onLongPress) {
                         onLongPress(global.toPoint());
                     }
                 }) {
    // Without tracking, Qt sends moves only while a button is down, and the hand cursor could not
    // follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (BubbleMedia* media = _bubble->media()) {
        media->setOnChange([this] { update(); });
    }
}

MessageBubbleView::~MessageBubbleView() {
    // The media's callback captures this widget, so it is dropped before the widget goes.
    if (BubbleMedia* media = _bubble->media()) {
        media->setOnChange({});
    }
}

void MessageBubbleView::setStatus(MessageStatus status) {
    _bubble->setStatus(status);
    update();
    // One frame subscription serves a whole fade: a status set meanwhile finds _fadeFrames and
    // adds no second one. The callback asks for a repaint before it checks the end, so the
    // finished glyph is painted too.
    if (_bubble->stamp().fading() && !_fadeFrames) {
        _fadeFrames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
            update();
            if (!_bubble->stamp().fading()) {
                _fadeFrames.reset();
            }
        });
    }
}

QRectF MessageBubbleView::bubbleRect() const {
    const QSizeF size = _bubble->measure(std::max(0.0, width() - 2 * kMargin));
    // Own bubbles sit at the right margin and others at the left. With a margin of 6, an own
    // bubble 200 wide in a widget of 400 starts at 194, and another's at 6.
    const double x = _bubble->own() ? width() - kMargin - size.width() : kMargin;
    return {QPointF(x, kMargin), size};
}

int MessageBubbleView::heightForWidth(int width) const {
    // The width asked about may differ from the widget's, and the bubble keeps the layout for it
    // until bubbleRect() measures again. Code that reads the layout has to call bubbleRect()
    // first.
    const QSizeF size = _bubble->measure(std::max(0.0, width - 2 * kMargin));
    return static_cast<int>(std::ceil(size.height() + 2 * kMargin));
}

QSize MessageBubbleView::sizeHint() const {
    const int width = 420;
    return {width, heightForWidth(width)};
}

void MessageBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _bubble->paint(painter, bubbleRect());
}

MessageBubble::Hit MessageBubbleView::hitAt(QPointF position) const {
    const QRectF rect = bubbleRect();
    return _bubble->hitTest(position - rect.topLeft());
}

void MessageBubbleView::mousePressEvent(QMouseEvent* event) {
    const QPointF local = event->position() - bubbleRect().topLeft();
    const MessageBubble::Hit hit = hitAt(event->position());
    _replyPressed = false;
    if (hit.part == MessageBubble::Hit::Part::none) {
        // An ignored press goes on to the parent widget, so the empty part of the row does not
        // swallow it.
        event->ignore();
        return;
    }
    if (hit.part == MessageBubble::Hit::Part::link) {
        _linkGesture.press(hit.link, event->button(), event->globalPosition());
    } else {
        _replyPressed = hit.part == MessageBubble::Hit::Part::reply &&
                        event->button() == Qt::LeftButton && _bubble->replyTappable();
        // Other buttons are passed on as well: they start no timer, but they clear the mark of an
        // earlier long press, which would otherwise silence their release.
        _longPress.press(event->button(), local, event->globalPosition());
    }
    event->accept();
}

void MessageBubbleView::mouseMoveEvent(QMouseEvent* event) {
    const MessageBubble::Hit hit = hitAt(event->position());
    if (event->buttons() == Qt::NoButton) {
        const bool hand =
            hit.part == MessageBubble::Hit::Part::link ||
            (hit.part == MessageBubble::Hit::Part::reply && _bubble->replyTappable()) ||
            (hit.part == MessageBubble::Hit::Part::media &&
             _bubble->mediaClickableAt(event->position() - bubbleRect().topLeft()));
        setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    _linkGesture.move(event->globalPosition());
    _longPress.move(event->position() - bubbleRect().topLeft());
}

void MessageBubbleView::mouseReleaseEvent(QMouseEvent* event) {
    const MessageBubble::Hit hit = hitAt(event->position());
    const bool longPressed = _longPress.deadlinePassed();
    _longPress.release();
    // A tracked link takes the release wherever it happens; the gesture itself compares the link
    // under the pointer with the pressed one.
    if (_linkGesture.tracking()) {
        _linkGesture.release(hit.link, event->globalPosition());
        return;
    }
    if (longPressed || hit.part == MessageBubble::Hit::Part::none) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (onSecondaryClick) {
            onSecondaryClick(event->globalPosition().toPoint());
        }
    } else if (_replyPressed && hit.part == MessageBubble::Hit::Part::reply) {
        _bubble->tapReply();
    } else if (event->button() == Qt::LeftButton && hit.part == MessageBubble::Hit::Part::media) {
        _bubble->tapMedia(event->position() - bubbleRect().topLeft());
    }
    _replyPressed = false;
}

void MessageBubbleView::leaveEvent(QEvent*) {
    setCursor(Qt::ArrowCursor);
}

} // namespace tovik
