/*
 * Paints the panel and its barrier, places the content and feeds pointer input to the sheet's
 * state, which owns the geometry. Input arrives by three routes: the list's own pointer reports,
 * an event filter on the other content widgets, and the sheet's own mouse handlers. The three
 * share one drag gesture, whose callbacks pass the vertical part of the movement to the state. A
 * change of the state leads back to a new placement and a repaint.
 */
#include "vexo/src/navi/sheet.h"

#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/sheet_controller.h"
#include "vexo/src/ui/lifetime.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vexo {

namespace {

// Runs clockwise from the left edge just below the top left corner. Each arc lies in a square
// twice its radius wide and sweeps -90 degrees, which is clockwise in Qt's angles. A bottom radius
// of 0 gives plain square corners.
QPainterPath sheetPath(const QRectF& box, double top, double bottom) {
    QPainterPath path;
    path.moveTo(box.left(), box.top() + top);
    path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(box.right() - top, box.top());
    path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottom);
    path.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom),
               0, -90);
    path.lineTo(box.left() + bottom, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

// The soft shadow of a surface raised 8 above the page.
void paintElevation(QPainter& painter, const QPainterPath& path) {
    constexpr int kLayers = 6;
    painter.save();
    painter.setPen(Qt::NoPen);
    // The pens are 12, 10 and so on down to 2 wide and centred on the outline, so they reach 6 to
    // 1 outwards. Near the edge all six overlap and at the rim only the widest remains, which
    // makes the shadow fade.
    for (int i = kLayers; i >= 1; --i) {
        QPen pen(QColor(0, 0, 0, 6));
        pen.setWidthF(i * 2.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path.translated(0, 2), pen);
    }
    painter.restore();
}

} // namespace

// Members are initialised in the order of their declaration: the controller reference points into
// the held pointer, and the state takes that reference and the settings. Keep those three declared
// before the state.
Sheet::Sheet(QWidget* content, std::shared_ptr<SheetController> controller, Settings settings,
             QWidget* parent)
    : QWidget(parent)
    , _controllerHold(std::move(controller))
    , _controller(*_controllerHold)
    , _settings(std::move(settings))
    , _state(_controller, _settings.collapsedFraction)
    , _content(content)
    , _gesture(DragGesture::Axis::vertical,
               {.start = [this] { _state.panStart(); },
                .update = [this](QPointF delta) { _state.panUpdate(delta.y()); },
                .end = [this](QPointF velocity) { _state.panEnd(velocity.y()); },
                .cancel = [this] { _state.panCancel(); },
                .up = [this] { _state.pointerUp(); }}) {
    _state.onDismiss = [this] {
        if (_settings.onDismiss) {
            _settings.onDismiss();
        }
    };
    if (_content) {
        _content->setParent(this);
        watchSubtree(*_content);
    }
    disposeBy(subscribe(_state, [this] { place(); }), lifetimeOf(*this));
    disposeBy(subscribe(_controller.listChanges(), [this] { followList(); }), lifetimeOf(*this));
    // Picks up a list the controller already has at this point.
    followList();
    place();
}

// The callbacks capture this sheet, so they are detached here, while the members they use still
// exist.
Sheet::~Sheet() {
    if (_unfollowList) {
        _unfollowList();
    }
    lifetimeOf(*this).dispose();
}

void Sheet::followList() {
    // The member is emptied before the old callback is dropped, so the same listener cannot be
    // released twice.
    if (auto unfollow = std::exchange(_unfollowList, {})) {
        unfollow();
    }
    ScrollView* list = _controller.list();
    if (!list) {
        return;
    }
    // The list handles each pointer event first, then the sheet sees it.
    _unfollowList = list->listenToPointer([this](ScrollView::PointerPhase phase, QPointF at) {
        if (_state.closing()) {
            return;
        }
        switch (phase) {
        case ScrollView::PointerPhase::down:
            pointerDown(at);
            break;
        case ScrollView::PointerPhase::move:
            _gesture.move(at);
            break;
        case ScrollView::PointerPhase::up:
            _gesture.release(at);
            break;
        case ScrollView::PointerPhase::cancel:
            _gesture.cancel();
            break;
        }
    });
}

void Sheet::pointerDown(QPointF globalPosition) {
    // The origin is latched before the press, so the state has it by the time the gesture reports
    // a start.
    _state.latchGestureOrigin(globalPosition);
    _gesture.press(globalPosition);
}

void Sheet::showEvent(QShowEvent*) {
    // Only the first show plays the entrance; showing the sheet again after a hide does not repeat
    // it. The state gets the size first, as a resize may not have supplied it yet.
    if (!std::exchange(_entered, true)) {
        _state.setView(width(), height());
        _state.enter();
    }
}

void Sheet::resizeEvent(QResizeEvent*) {
    _state.setView(width(), height());
    place();
}

void Sheet::place() {
    if (_content) {
        const QRectF box = _state.geometry().box;
        // A box from 300 to 800 gives content from 325 with a height of 475. A box lower than the
        // handle area would give a negative height, which is held at 0.
        const QRectF area = box.adjusted(0, kHeaderHeight, 0, 0);
        _content->setGeometry(
            QRect(QPoint(std::lround(area.left()), std::lround(area.top())),
                  QSize(std::lround(area.width()), std::max(0L, std::lround(area.height())))));
        _content->setVisible(box.top() < height());
    }
    update();
}

void Sheet::paintEvent(QPaintEvent*) {
    const SheetGeometry g = _state.geometry();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (g.barrierStrength > 0) {
        QColor barrier = _settings.barrierColor ? _settings.barrierColor() : QColor();
        // Scales the colour's own alpha: 0.5 at a strength of 0.4 is painted at 0.2.
        barrier.setAlphaF(barrier.alphaF() * g.barrierStrength);
        painter.fillRect(rect(), barrier);
    }
    // With the panel wholly below the bottom edge, the barrier alone is painted.
    if (g.box.top() >= height()) {
        return;
    }
    const QPainterPath path = sheetPath(g.box, _settings.radius, g.bottomRadius);
    paintElevation(painter, path);
    painter.fillPath(path,
                     _settings.backgroundColor ? _settings.backgroundColor() : QColor(Qt::white));
    QColor thumb(Qt::gray);
    thumb.setAlphaF(0.4);
    const QRectF bar(g.box.center().x() - kThumbSize.width() / 2, g.box.top() + kThumbSpace,
                     kThumbSize.width(), kThumbSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawRoundedRect(bar, 2.5, 2.5);
}

void Sheet::watchSubtree(QWidget& widget) {
    // Installing the same filter again on a widget does not make it run twice, so overlapping
    // calls do no harm.
    widget.installEventFilter(this);
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

bool Sheet::inList(const QObject* object) const {
    const QWidget* list = _controller.list();
    for (auto* w = qobject_cast<const QWidget*>(object); w && list; w = w->parentWidget()) {
        if (w == list) {
            return true;
        }
    }
    return false;
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    // Controls added to the content later are watched as well, along with what they already
    // contain.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
            watchSubtree(*child);
        }
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    // The release sent from childPointer passes through this filter too; the flag lets it reach
    // the control instead of being taken for real input.
    if (!target || _releasingChild || inList(watched)) {
        return false; // the list reports its own pointer to the sheet
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return childPointer(*target, static_cast<QMouseEvent&>(*event));
    default:
        return false;
    }
}

bool Sheet::childPointer(QWidget& target, QMouseEvent& event) {
    const QPointF at = event.globalPosition();
    if (event.type() == QEvent::MouseButtonPress) {
        // An ignored press travels up through the parents, which are watched too. The first widget
        // to see it becomes the owner, and the tracking check keeps its ancestors from starting
        // the gesture again.
        if (!_state.closing() && event.button() == Qt::LeftButton && !_gesture.tracking()) {
            _childPress = &target;
            pointerDown(at);
        }
        return false;
    }
    if (_childPress != &target) {
        return false; // an ancestor seeing the same event, or another pointer altogether
    }
    if (event.type() == QEvent::MouseMove) {
        _gesture.move(at);
        return _gesture.dragging(); // the control no longer sees a dragging pointer
    }
    // Read before the release below, which ends the gesture and with it this answer.
    const bool dragged = _gesture.dragging();
    _childPress = nullptr;
    _gesture.release(at);
    if (!dragged) {
        return false; // a plain tap: the control gets its release
    }
    // The control lets go of its press without acting on it: it is released far outside.
    const QPointF away(-1e6, -1e6);
    QMouseEvent outside(QEvent::MouseButtonRelease, away, target.mapToGlobal(away), event.button(),
                        event.buttons(), event.modifiers());
    _releasingChild = true;
    QCoreApplication::sendEvent(&target, &outside);
    _releasingChild = false;
    return true;
}

void Sheet::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press that the content ignored can arrive here after the filter has started the gesture;
    // it must not start a second time.
    if (_state.closing() || event->button() != Qt::LeftButton || _gesture.tracking()) {
        return;
    }
    const QRectF box = _state.geometry().box;
    // A press outside the panel is only remembered here. The tap counts if the release is outside
    // too: with the panel's top at 300, a press at 100 released at 400 does nothing.
    _barrierPress = !box.contains(event->position());
    if (!_barrierPress) {
        pointerDown(event->globalPosition());
    }
}

void Sheet::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!_state.closing() && !_barrierPress) {
        _gesture.move(event->globalPosition());
    }
}

void Sheet::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Clears the mark whatever the outcome, so the next press starts afresh, and keeps a barrier
    // press away from the gesture.
    if (std::exchange(_barrierPress, false)) {
        if (!_state.geometry().box.contains(event->position())) {
            _state.barrierTap();
        }
        return;
    }
    if (!_state.closing()) {
        _gesture.release(event->globalPosition());
    }
}

} // namespace vexo
