/*
 * Lays out the root widget and handles its keys. The router view and the overlay both fill the
 * window, with the overlay on top. The overlay rebuilds a mask from its direct children whenever
 * one of them is added, removed, moved, resized, shown or hidden, so the area between them lets
 * pointer events through. Key presses that the focused widget leaves unhandled travel up to the
 * root, which clicks a focused button or picks the next control by comparing rectangles in its own
 * coordinates.
 */
#include "vexo/src/navi/x_app.h"

#include "vexo/src/navi/screen_stack.h"
#include "vexo/src/navi/x_router_view.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegion>
#include <QTextEdit>

#include <limits>

namespace vexo {

namespace {

// These widgets use the arrow keys themselves, for the caret or, in a spin box, to step the value,
// so moveFocus must leave them alone.
bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

// The entry of the screen stack that holds `widget` (focus moves within one screen), or `root`.
QWidget* focusScopeOf(QWidget* widget, QWidget* root) {
    // A widget in the overlay has no ScreenStack above it, so the walk ends at `root` and the
    // search then covers the whole window.
    for (QWidget* w = widget; w && w != root; w = w->parentWidget()) {
        if (dynamic_cast<ScreenStack*>(w->parentWidget())) {
            return w;
        }
    }
    return root;
}

} // namespace

OverlayLayer::OverlayLayer(QWidget* parent) : QWidget(parent) {
    updateMask();
}

bool OverlayLayer::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
        // ChildAdded can arrive while the child is still being constructed, so only its widget
        // flag is tested here. Its final size and visibility come later, through the events that
        // the filter installed below watches.
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            if (event->type() == QEvent::ChildAdded) {
                child->installEventFilter(this);
            }
            updateMask();
        }
    } else if (event->type() == QEvent::Resize) {
        updateMask();
    }
    return QWidget::event(event);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The filter only observes: the event still goes on to the child, which handles it as
        // usual.
        updateMask();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::updateMask() {
    QRegion region;
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo rather than isVisible: children count even while the layer itself is not
        // shown yet, so the mask is right at the first show.
        if (child->isVisibleTo(this)) {
            region += child->geometry();
        }
    }
    // An empty mask means "no mask" to Qt; one pixel outside the layer stands for nothing.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

// `configuration.router` must not be null, as it is dereferenced while the members are built.
// Neither child gets a size here; resizeEvent sets both.
XApp::XApp(XAppConfiguration configuration, QWidget* parent)
    : QWidget(parent)
    , _routerView(new XRouterView(*configuration.router, this))
    , _overlay(new OverlayLayer(this)) {
    setWindowTitle(configuration.title);
    if (!configuration.supportedLocales.isEmpty()) {
        setLocale(configuration.supportedLocales.first());
    }
    _overlay->raise();
}

void XApp::resizeEvent(QResizeEvent*) {
    _routerView->setGeometry(rect());
    _overlay->setGeometry(rect());
}

void XApp::keyPressEvent(QKeyEvent* event) {
    const auto key = static_cast<Qt::Key>(event->key());
    // The keypad modifier is let through because keypad Enter and keypad arrows carry it. With
    // Shift, Ctrl, Alt or Meta held, the key is not treated as navigation.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
            button->click();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (moveFocus(key)) {
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool XApp::moveFocus(Qt::Key direction) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || isTextField(focused)) {
        return false;
    }
    QWidget* scope = focusScopeOf(focused, this);
    // Both rectangles are mapped into this widget's coordinates, since the controls compared may
    // have different parents.
    const QRect from(focused->mapTo(this, QPoint(0, 0)), focused->size());
    QWidget* best = nullptr;
    bool bestInBand = false;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (auto* candidate : scope->findChildren<QWidget*>()) {
        // The focus policy test drops controls reachable by click only. One with a focus proxy is
        // skipped because setFocus on it would land on another widget.
        if (candidate == focused || !(candidate->focusPolicy() & Qt::TabFocus) ||
            !candidate->isVisible() || !candidate->isEnabled() || candidate->focusProxy()) {
            continue;
        }
        const QRect to(candidate->mapTo(this, QPoint(0, 0)), candidate->size());
        bool ahead = false;
        bool inBand = false;
        double distance = 0;
        switch (direction) {
        case Qt::Key_Left:
            ahead = to.right() < from.left();
            inBand = to.bottom() >= from.top() && to.top() <= from.bottom();
            distance = from.left() - to.right();
            break;
        case Qt::Key_Right:
            // QRect::right() is left + width - 1. A focused control at x 100, 50 wide, ends at
            // 149, so a neighbour starting at 150 is ahead at distance 1, while one starting at
            // 149 overlaps and is not.
            ahead = to.left() > from.right();
            inBand = to.bottom() >= from.top() && to.top() <= from.bottom();
            distance = to.left() - from.right();
            break;
        case Qt::Key_Up:
            ahead = to.bottom() < from.top();
            inBand = to.right() >= from.left() && to.left() <= from.right();
            distance = from.top() - to.bottom();
            break;
        default:
            ahead = to.top() > from.bottom();
            inBand = to.right() >= from.left() && to.left() <= from.right();
            distance = to.top() - from.bottom();
            break;
        }
        if (!ahead) {
            continue;
        }
        // Controls in line with the focused one come first, then the nearest.
        if ((inBand && !bestInBand) || (inBand == bestInBand && distance < bestDistance)) {
            // For example, a control in the same row 300 pixels away beats one in another row 10
            // pixels away. On equal distance the first one found stays, because the comparison is
            // strict.
            best = candidate;
            bestInBand = inBand;
            bestDistance = distance;
        }
    }
    // With nothing ahead the focus stays put, and the caller passes the key on to the base class.
    if (!best) {
        return false;
    }
    best->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace vexo
