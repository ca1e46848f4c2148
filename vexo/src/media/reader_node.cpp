/*
 * Lays see-through widgets over painted controls so that assistive technology and the keyboard can
 * reach them. Each ReaderSpot carries a ReaderNode, from which the accessible interface reads
 * role, name and state when asked; accessible actions and keys both lead to press().
 * coverForReader() keeps a spot over a whole control, while placeSpot() puts one over a painted
 * rectangle or hides it.
 */
#include "vexo/src/media/reader_node.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

// Null for other widgets, and also for a spot whose destruction has reached QWidget, as the cast
// then no longer finds a ReaderSpot.
const ReaderNode* nodeOf(QObject* object) {
    auto* spot = dynamic_cast<ReaderSpot*>(object);
    return spot ? &spot->node() : nullptr;
}

// Without a press action a node is never enabled; with one but no enabled callback it always is.
bool enabledNow(const ReaderNode& node) {
    return node.press && (!node.enabled || node.enabled());
}

class ReaderAccessible final : public QAccessibleWidget {
public:
    ReaderAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::Role role() const override {
        const ReaderNode* shown = node();
        return shown ? shown->role : QAccessible::NoRole;
    }

    QString text(QAccessible::Text t) const override {
        if (const ReaderNode* shown = node(); t == QAccessible::Name && shown && shown->name) {
            return shown->name();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const ReaderNode* shown = node();
        if (!shown) {
            return state;
        }
        if (shown->checked) {
            state.checkable = true;
            state.checked = shown->checked();
        }
        // A node with nothing to press is not reported as disabled, since it is no control.
        if (shown->press && !enabledNow(*shown)) {
            state.disabled = true;
        }
        return state;
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (const ReaderNode* shown = node(); shown && enabledNow(*shown)) {
            // A choice or a check box toggles; a button, even one that shows a state, presses.
            const bool toggles =
                shown->role == QAccessible::CheckBox || shown->role == QAccessible::RadioButton;
            names.prepend(toggles ? toggleAction() : pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        const ReaderNode* shown = node();
        if (shown && (action == pressAction() || action == toggleAction()) && enabledNow(*shown)) {
            if (auto* spot = dynamic_cast<ReaderSpot*>(widget())) {
                spot->press();
            } else {
                const auto press = shown->press;
                press();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // Looked up at each question: the widget may be on its way out.
    const ReaderNode* node() const { return widget() ? nodeOf(widget()) : nullptr; }
};

QAccessibleInterface* readerFactory(const QString& className, QObject* object) {
    // Qt asks by each class name up the inheritance chain; only the object's own class name gets
    // an answer here.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    const ReaderNode* node = nodeOf(object);
    return node ? new ReaderAccessible(static_cast<QWidget*>(object), node->role) : nullptr;
}

void installFactoryOnce() {
    // Installed after the application's own, so it is asked first about the widgets it knows.
    static const bool installed = [] {
        QAccessible::installFactory(readerFactory);
        return true;
    }();
    (void)installed;
}

// Drops what assistive technology was told about `widget` before it was described.
void forgetEarlierInterface(QWidget& widget) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Qt caches one interface per object. One made before the factory could recognise the spot
    // would go on answering for it, so it is deleted and the next query builds a ReaderAccessible.
    QAccessibleInterface* earlier = QAccessible::queryAccessibleInterface(&widget);
    if (earlier && !dynamic_cast<ReaderAccessible*>(earlier)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    }
}

} // namespace

ReaderSpot::ReaderSpot(ReaderNode node, QWidget* parent) : QWidget(parent), _node(std::move(node)) {
    installFactoryOnce();
    // Clicks pass through to the painted control below; the spot serves only focus and assistive
    // technology.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(_node.press && _node.tabStop ? Qt::TabFocus : Qt::NoFocus);
    forgetEarlierInterface(*this);
}

void ReaderSpot::press() {
    if (enabledNow(_node)) {
        // A copy runs: the press may close the screen and this spot with it.
        const auto run = _node.press;
        run();
    }
}

void ReaderSpot::paintEvent(QPaintEvent*) {
    if (!hasFocus()) {
        return;
    }
    // The painted control under it shows no focus of its own.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Round for a round control, slightly rounded for a tile.
    const double side = std::min(width(), height()) - 3.0;
    // The ring's shorter side decides: a 40 by 40 spot has side 37 and radius 18.5, a circle,
    // while a 100 by 100 one has side 97 and radius 8.
    paintFocusRing(painter, QRectF(rect()), side <= 48 ? side / 2 : 8);
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius) {
    // Inset by half the wider pen, so that the stroke stays inside the box and is not clipped.
    const QRectF ring = box.adjusted(1.5, 1.5, -1.5, -1.5);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The wide dark stroke goes first and shows 0.75 on either side of the light one, which keeps
    // the ring visible on bright and dark pictures.
    painter.setPen(QPen(QColor(0, 0, 0, 110), 3));
    painter.drawRoundedRect(ring, radius, radius);
    painter.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
    painter.drawRoundedRect(ring, radius, radius);
    painter.restore();
}

void ReaderSpot::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // For a disabled node the key goes on to QWidget, which ignores it so that the parent can
        // have it.
        if (event->modifiers() == Qt::NoModifier && enabledNow(_node)) {
            event->accept();
            press();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ReaderSpot::focusInEvent(QFocusEvent* event) {
    // The ring is drawn only while focused, so gaining or losing focus needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void ReaderSpot::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

namespace {

// Keeps a spot over the whole of the control it covers.
class CoverFollower final : public QObject {
public:
    // As a child of the spot the follower dies with it, and Qt then drops its event filter.
    CoverFollower(ReaderSpot& spot, QWidget& control) : QObject(&spot), _spot(spot) {
        control.installEventFilter(this);
        _spot.setGeometry(control.rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            _spot.setGeometry(static_cast<QWidget*>(watched)->rect());
            // Raised again in case the control has gained other children above the spot.
            _spot.raise();
        }
        // The control still handles its own resize.
        return false;
    }

private:
    ReaderSpot& _spot;
};

} // namespace

// The control owns the spot and the spot owns its follower, so the caller deletes neither and must
// not use the pointer once the control is gone.
ReaderSpot* coverForReader(QWidget& control, ReaderNode node) {
    auto* spot = new ReaderSpot(std::move(node), &control);
    new CoverFollower(*spot, control);
    spot->show();
    return spot;
}

// Gives focus to the nearest ancestor that accepts it; when none does, focus stays where it is.
void handFocusUp(QWidget& control) {
    for (QWidget* up = control.parentWidget(); up; up = up->parentWidget()) {
        if (up->focusPolicy() != Qt::NoFocus) {
            up->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void placeSpot(ReaderSpot* spot, const QRectF& rect) {
    if (!spot) {
        return;
    }
    if (rect.isEmpty()) {
        // Done before hiding, because Qt moves the focus of a widget being hidden to the next one
        // in the tab order.
        if (spot->hasFocus()) {
            handFocusUp(*spot);
        }
        spot->hide();
        return;
    }
    // Rounds outward to cover the whole tile: x 10.4 with width 20.2 becomes x 10 with width 21.
    // The rectangle is in the coordinates of the spot's parent.
    spot->setGeometry(rect.toAlignedRect());
    spot->show();
    spot->raise();
}

} // namespace vexo
