/*
 * Holds the envelope sheet in its two forms, a centred card over a scrim and a full page that can
 * be swiped away, and paints the card that flies between the bubble and the sheet. Both forms
 * adopt the sheet view and a flight widget as children, keep the flight on top and lay both out on
 * resize. Closing and swiping are passed out through callbacks. The flight layer takes its pose
 * from its source on each paint, and its sync() has to follow a change of the source's holding
 * state.
 */
#include "app/pages/envelopes/envelope_sheet_layers.h"

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_sheet_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tovik {
namespace {

// A card turned about the vertical line through its centre by `radians`, seen from 300 away.
QTransform sheetDiscTurn(const QPointF& centre, double radians) {
    // The third entry makes the divisor 1 + x * sin / 300, which gives the perspective. At 30
    // degrees, x = 60 is divided by 1.1 and lands at about 47, while x = -60 is divided by 0.9 and
    // lands at about -58, so one side looks nearer.
    const QTransform turn(std::cos(radians), 0, std::sin(radians) / 300, 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turn *
           QTransform::fromTranslate(centre.x(), centre.y());
}

} // namespace

// ---- the card form

EnvelopeSheetLayer::EnvelopeSheetLayer(EnvelopeSheetView* view, QWidget* flight,
                                       std::function<double()> entry,
                                       std::function<void()> onBackdrop, QWidget* parent)
    : QWidget(parent)
    , _view(view)
    , _flight(flight)
    , _entry(std::move(entry))
    , _onBackdrop(std::move(onBackdrop)) {
    // As children of the layer, both widgets are deleted with it by Qt, and their geometry is in
    // its coordinates.
    _view->setParent(this);
    _flight->setParent(this);
    _flight->raise();
}

void EnvelopeSheetLayer::resizeEvent(QResizeEvent*) {
    // At least 8 pixels stay free on each side: when the sheet's full width does not fit, a layer
    // 300 wide gives it 284, starting at 8.
    const double w = std::min(EnvelopeSheetView::kWidth, width() - 16.0);
    const double h = std::min(EnvelopeSheetView::kHeight, height() - 16.0);
    _view->setGeometry(static_cast<int>((width() - w) / 2), static_cast<int>((height() - h) / 2),
                       static_cast<int>(w), static_cast<int>(h));
    // A mask has no soft edge: it stands a pixel outside the corners, which the view paints
    // smoothly itself, and only keeps what lies on the card inside them.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), _view->size()).adjusted(-1, -1, 1, 1),
                        EnvelopeSheetView::kCorner + 1, EnvelopeSheetView::kCorner + 1);
    _view->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    _flight->setGeometry(rect());
}

void EnvelopeSheetLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The entry progress is read at paint time, so the scrim changes only when the layer is
    // repainted.
    painter.setOpacity(envelopeSheetFill(_entry()));
    painter.fillRect(rect(), designColors().palette().scrim);
}

void EnvelopeSheetLayer::mousePressEvent(QMouseEvent* event) {
    // The test uses the view's rectangle, not its mask, so a press in a corner that the mask cuts
    // away does not count as the backdrop.
    _pressed = !_view->geometry().contains(event->position().toPoint());
    event->accept();
}

void EnvelopeSheetLayer::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must lie outside the sheet, so a drag that starts on it and ends on
    // the scrim does not close it.
    if (_pressed && !_view->geometry().contains(event->position().toPoint()) && _onBackdrop) {
        _onBackdrop();
    }
    _pressed = false;
}

void EnvelopeSheetLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _onBackdrop) {
        _onBackdrop();
        event->accept();
        return;
    }
    // Without a backdrop callback Escape also ends up here, and the base class leaves the key to
    // the parent widget.
    QWidget::keyPressEvent(event);
}

// ---- the flying card

EnvelopeSheetFlightLayer::EnvelopeSheetFlightLayer(Source source) : _source(std::move(source)) {
    setFocusPolicy(Qt::NoFocus);
    sync();
}

void EnvelopeSheetFlightLayer::sync() {
    // While the source is holding, the layer takes the mouse and the handlers below swallow each
    // click before it reaches the sheet; otherwise clicks pass through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !_source.holding());
    update();
}

void EnvelopeSheetFlightLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void EnvelopeSheetFlightLayer::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void EnvelopeSheetFlightLayer::paintEvent(QPaintEvent*) {
    const auto pose = _source.pose();
    if (!pose) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const EnvelopeLooks looks = EnvelopeLooks::current();
    const EnvelopeLook look = EnvelopeLook::lerp(looks.sealed, looks.sheet, pose->look);
    const AppLocalizations& texts = currentLanguage().texts();
    // Laid out at the bubble's width, so its lines sit as they do in the bubble.
    const QRectF card(mapFromGlobal(pose->card.topLeft()), pose->card.size());
    const double w = EnvelopeShape::kDesignWidth;
    const double h = w * card.height() / std::max(1.0, card.width());
    painter.translate(card.topLeft());
    painter.scale(card.width() / w, card.width() / w);
    EnvelopeCardParts parts;
    parts.look = look;
    parts.seal = [&](QPainter& on, const QRectF& box) {
        // The bubble's stamp turns over into the sheet's seal.
        const bool front = std::cos(pose->flip) > 0;
        const double turn = front ? pose->flip : pose->flip - std::numbers::pi;
        on.save();
        // The true combines the turn with the card's placement instead of replacing it.
        on.setTransform(sheetDiscTurn(box.center(), turn), true);
        if (front) {
            EnvelopeStamp{look, QStringLiteral("福"), std::nullopt, 1}.paint(on, box);
        } else {
            EnvelopeSeal{looks.sealed, texts.envelopeOpen()}.paint(on, box);
        }
        on.restore();
    };
    if (pose->captionOpacity > 0) {
        _caption.setText(envelopeCaptionOf(_source.envelope(), texts));
        parts.child = [&](QPainter& on, const QRectF& box) {
            on.save();
            on.setOpacity(on.opacity() * pose->captionOpacity);
            _caption.paint(on, box, look);
            on.restore();
        };
    }
    paintEnvelopeCard(painter, QRectF(0, 0, w, h), parts);
}

// ---- the page form

EnvelopeSheetPageLayer::EnvelopeSheetPageLayer(EnvelopeSheetSwipe swipe,
                                               std::function<void()> close, EnvelopeSheetView* view,
                                               QWidget* flight, QWidget* parent)
    : QWidget(parent)
    , _swipe(std::move(swipe))
    , _close(std::move(close))
    , _view(view)
    , _flight(flight)
    , _drag(vexo::DragGesture::Axis::free,
            {.down = {},
             .start = [this] { _swipe.start(); },
             .update = [this](QPointF delta) { _swipe.update(delta.x()); },
             .end = [this](QPointF velocity) { _swipe.end(velocity.x()); },
             .cancel = [this] { _swipe.end(0); },
             .up = {}}) {
    _view->setParent(this);
    _flight->setParent(this);
    _flight->raise();
    // The view covers the page and receives the mouse first, so the swipe has to listen in on its
    // events.
    _view->installEventFilter(this);
}

void EnvelopeSheetPageLayer::resizeEvent(QResizeEvent*) {
    // The swipe offset is kept, so a resize in mid-swipe does not throw the view back to the edge.
    _view->setGeometry(rect().translated(static_cast<int>(std::lround(_swipe.offset())), 0));
    _flight->setGeometry(rect());
}

void EnvelopeSheetPageLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool EnvelopeSheetPageLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _view) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && _swipe.allowed()) {
            // Global positions are used because the view itself shifts with the swipe, which would
            // distort positions measured inside it.
            _drag.press(mouse->globalPosition());
        }
        // The press still reaches the view, since it may turn out to be a plain click.
        return false;
    }
    case QEvent::MouseMove:
        _drag.move(static_cast<QMouseEvent*>(event)->globalPosition());
        // Moves are withheld from the view only once the drag has begun.
        return _drag.dragging();
    case QEvent::MouseButtonRelease: {
        // Read before release(), which ends the drag; the release of a swipe is then swallowed so
        // that it does not also act as a click on the view.
        const bool dragged = _drag.dragging();
        _drag.release(static_cast<QMouseEvent*>(event)->globalPosition());
        return dragged;
    }
    default:
        return false;
    }
}

} // namespace tovik
