/*
 * Turns settings and input events into one set of interaction states, and those into a fill
 * colour, a focus ring and a tap. Setters that affect behaviour go through settingsChanged, which
 * derives focus policy, cursor and tooltip first and the states second. State changes pass through
 * applyStates, which starts a fade from the colour on screen. Mouse release and activation keys
 * both end in activate. Callbacks may destroy the control, so handlers call them last.
 */
#include "app/widgets/pressable.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/pressable_accessible.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/error_report.h"
#include "vexo/src/core/time_context.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr std::chrono::milliseconds kLongPressTimeout{500};

// Focus given by a click or by code does not count, so it shows no ring until a key is pressed.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// The room a control takes along one axis: what its parent gives when that is more than the
// control asks for (the parent stretches it), else its natural extent within what it is given.
double extentIn(double natural, double minimumSide, double available) {
    // The half pixel keeps rounding to whole widget sizes from passing as stretching. With a
    // natural extent of 28 and a minimum side of 48, 48 available gives 28 with a margin around
    // it, 60 gives 60, and 20 gives 20.
    if (available > std::max(natural, minimumSide) + 0.5) {
        return available;
    }
    return std::min(natural, available);
}

} // namespace

QColor pressableFillColor(const PressableStyle& fill, PressableStates states) {
    const bool pressed = states.testFlag(PressableState::pressed);
    const bool hovered = states.testFlag(PressableState::hovered);
    // Selected wins over disabled, but only for a fill that has a selected colour; others fall
    // through to the remaining states. Hover and press share one colour while selected. Focus
    // plays no part in the fill.
    if (states.testFlag(PressableState::selected) && fill.selected) {
        return pressed || hovered ? fill.selectedActive() : fill.selected();
    }
    if (states.testFlag(PressableState::disabled)) {
        return fill.disabled();
    }
    return pressed ? fill.pressed() : hovered ? fill.hover() : fill.rest();
}

Pressable::Pressable(QWidget* parent) : QWidget(parent), _fade([this] { update(); }) {
    // The static initialiser registers the accessibility factory once, when the first control is
    // built.
    static const bool accessibilityInstalled = [] {
        registerAccessible(Pressable::staticMetaObject, [](QWidget* widget) {
            return makePressableAccessible(static_cast<Pressable*>(widget));
        });
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);

    setAttribute(Qt::WA_Hover, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Virtual calls made from here reach Pressable's own versions. A subclass that overrides
    // cursorShape has to call settingsChanged once its own state is ready.
    settingsChanged();
    _shown = _states; // the first frame shows the resting colour, without a fade
}

Pressable::~Pressable() {
    // The language subscription captures this, so it ends first. The ring is a child of the
    // parent, not of this control, and would otherwise outlive it.
    _languageLifetime.dispose();
    delete _ring.data();
}

// The plain and the asynchronous tap exclude each other: setting one drops the other. An empty
// callback disables the control unless a long press is set.
void Pressable::setOnTap(TapCallback onTap) {
    _onTap = std::move(onTap);
    _onTapAsync = nullptr;
    settingsChanged();
}

void Pressable::setOnTapAsync(AsyncTapCallback onTap) {
    _onTapAsync = std::move(onTap);
    _onTap = nullptr;
    settingsChanged();
}

void Pressable::setOnLongPress(TapCallback onLongPress) {
    _onLongPress = std::move(onLongPress);
    settingsChanged();
}

void Pressable::setFill(const PressableStyle& fill) {
    // Fills are compared by address, because only a pointer is kept.
    if (&fill != _fill) {
        _fill = &fill;
        settingsChanged();
    }
}

void Pressable::setShape(OutlineShape shape) {
    if (shape != _shape) {
        _shape = shape;
        placeRing();
        update();
    }
}

void Pressable::setRingInside(bool inside) {
    if (inside != _ringInside) {
        _ringInside = inside;
        placeRing();
        update();
    }
}

QString Pressable::tooltipText() const {
    return _tooltip ? _tooltip->in(l10n()) : QString();
}

void Pressable::setTooltip(std::optional<Phrase> tooltip) {
    _tooltip = std::move(tooltip);
    // One subscription serves later tooltips as well, so it is made once and lasts until
    // destruction. The callback reads the tooltip of that moment and words it in the new language.
    if (_tooltip && _tooltip->translated() && !_followsLanguage) {
        _followsLanguage = true;
        _languageLifetime.addDispose(
            vexo::subscribe(currentLanguage(), [this] { refreshInputPolicy(); }));
    }
    settingsChanged();
}

void Pressable::setSelected(std::optional<bool> selected) {
    if (selected != _selected) {
        _selected = selected;
        settingsChanged();
    }
}

void Pressable::setAutofocus(bool autofocus) {
    _autofocus = autofocus;
}

void Pressable::setMinTapSide(double side) {
    if (side != _minTapSide) {
        // A negative side counts as 0.
        _minTapSide = std::max(0.0, side);
        updateGeometry();
        update();
    }
}

void Pressable::setContent(QWidget* content) {
    // Replacing content deletes the old widget; null leaves the surface without one.
    delete _content.data();
    _content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(visualRect().toAlignedRect());
        // A child added to a parent that is already visible stays hidden until it is shown.
        content->show();
        showFrontLayer();
    }
    updateGeometry();
}

// Says whether there is something to run, regardless of absorbed input, so an absorbed control
// does not take on the disabled look.
bool Pressable::isActive() const {
    return _onTap || _onTapAsync || _onLongPress;
}

// The target is computed from the shown states on each call, while the starting colour stays as
// applyStates stored it. Outside a fade the target is the answer.
QColor Pressable::displayedFillColor() const {
    const QColor target = pressableFillColor(*_fill, _shown);
    if (!_fade.isRunning() || !_curve) {
        return target;
    }
    return crossFade(_from, target, _curve->curve(_fade.value()));
}

// Centres the visual: one 28 high in a widget 48 high starts at 10.
QRectF Pressable::visualRect() const {
    const QSizeF visual = visualSizeIn(QSizeF(size()));
    return {QPointF((width() - visual.width()) / 2, (height() - visual.height()) / 2), visual};
}

QSizeF Pressable::visualSizeHint() const {
    if (!_content) {
        return {0, 0};
    }
    // Raising to zero matters for content without a usable hint, for which Qt reports -1.
    return QSizeF(_content->sizeHint().expandedTo(_content->minimumSize()).expandedTo({0, 0}));
}

double Pressable::visualHeightForWidth(double width) const {
    if (_content && _content->hasHeightForWidth()) {
        // Rounds the width down so that wrapping content is not measured wider than the room it
        // gets.
        return _content->heightForWidth(static_cast<int>(std::floor(width)));
    }
    return visualSizeHint().height();
}

QSizeF Pressable::visualSizeIn(const QSizeF& widgetSize) const {
    const QSizeF hint = visualSizeHint();
    // Width comes first because the height of wrapping content depends on it.
    const double width = extentIn(hint.width(), _minTapSide, widgetSize.width());
    const double height = extentIn(visualHeightForWidth(width), _minTapSide, widgetSize.height());
    return {width, height};
}

// A visual of 104 by 28 with a minimum side of 48 asks for 104 by 48. Rounding up keeps fractions
// from being cut off.
QSize Pressable::sizeHint() const {
    const QSizeF visual = visualSizeHint();
    const double height = visualHeightForWidth(visual.width());
    return {static_cast<int>(std::ceil(std::max(visual.width(), _minTapSide))),
            static_cast<int>(std::ceil(std::max(height, _minTapSide)))};
}

QSize Pressable::minimumSizeHint() const {
    const QSizeF visual = visualMinimumSize();
    return {static_cast<int>(std::ceil(std::max(visual.width(), _minTapSide))),
            static_cast<int>(std::ceil(std::max(visual.height(), _minTapSide)))};
}

int Pressable::heightForWidth(int width) const {
    // Limits the width as visualSizeIn does by default, so the height is measured for the width
    // the visual will have.
    const double visualWidth =
        extentIn(visualSizeHint().width(), _minTapSide, static_cast<double>(width));
    return static_cast<int>(std::ceil(std::max(visualHeightForWidth(visualWidth), _minTapSide)));
}

void Pressable::paintBehind(QPainter&, const QRectF&) {}

void Pressable::paintContent(QPainter&, const QRectF&) {}

void Pressable::setInputAbsorbed(bool absorbed) {
    if (absorbed != _absorbed) {
        _absorbed = absorbed;
        if (absorbed) {
            // Ends a press under way, so that its release cannot tap once input is accepted again.
            cancelPress();
        }
        settingsChanged();
    }
}

std::optional<Qt::CursorShape> Pressable::cursorShape() const {
    if (_absorbed) {
        return Qt::ArrowCursor;
    }
    if (isActive()) {
        return Qt::PointingHandCursor;
    }
    if (_fill->alwaysAButton) {
        return Qt::ArrowCursor;
    }
    return std::nullopt; // the cursor of what lies beneath
}

PressableSemantics Pressable::semantics() const {
    PressableSemantics semantics;
    const bool active = isActive();
    // A fill that is always a button is reported as a disabled one while nothing can be run; for
    // other inactive surfaces, enabled stays unstated.
    semantics.button = active || _fill->alwaysAButton;
    if (active) {
        semantics.enabled = true;
    } else if (_fill->alwaysAButton) {
        semantics.enabled = false;
    }
    semantics.selected = _selected.value_or(false);
    semantics.label = tooltipText();
    return semantics;
}

// Does not look at absorbed input itself; the mouse and key handlers check that before they call
// it.
void Pressable::activate() {
    if (_tapInFlight) {
        return;
    }
    if (_onTapAsync) {
        // Set before the work starts: it may finish before the call returns, and setting the flag
        // afterwards would then block later taps for good.
        _tapInFlight = true;
        // Runs on by itself and clears the flag when the tap's work has completed.
        vexo::detach(runAsyncTap(vexo::weak(this), _onTapAsync));
        return;
    }
    if (_onTap) {
        // A copy: the callback may replace the settings, or close the screen this lives on.
        TapCallback onTap = _onTap;
        onTap();
    }
}

// Static, with a weak reference and its own copy of the callback, because the control may be
// destroyed while the work is pending. An exception, from the call or from the awaited work, is
// reported, and the flag is cleared all the same so that the tap can be tried again.
QCoro::Task<void> Pressable::runAsyncTap(vexo::Weak<Pressable> self, AsyncTapCallback onTap) {
    try {
        auto work = onTap();
        co_await std::move(work);
    } catch (...) {
        vexo::reportAsyncError(std::current_exception());
    }
    if (self) {
        self->_tapInFlight = false;
    }
}

void Pressable::settingsChanged() {
    // Comes before syncStates, since it may drop the focus that syncStates reads. The final update
    // covers changes that leave the states alone, such as a new fill.
    refreshInputPolicy();
    syncStates();
    update();
}

void Pressable::refreshInputPolicy() {
    const bool focusable = isActive() && !_absorbed;
    setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
    // A changed policy does not take away focus the control already has.
    if (!focusable && hasFocus()) {
        clearFocus();
    }
    if (const auto shape = cursorShape()) {
        setCursor(*shape);
    } else {
        unsetCursor();
    }
    setToolTip(tooltipText());
}

// Derives the states anew from the settings, keeping a press unless the control is disabled or
// absorbed. Hover returns through _pointerInside when a control under a resting pointer becomes
// usable again.
void Pressable::syncStates() {
    PressableStates next = _states;
    const bool disabled = !isActive();
    next.setFlag(PressableState::disabled, disabled);
    next.setFlag(PressableState::selected, _selected.value_or(false));
    if (disabled || _absorbed) {
        next.setFlag(PressableState::pressed, false);
        next.setFlag(PressableState::hovered, false);
    } else if (_pointerInside) {
        next.setFlag(PressableState::hovered, true);
    }
    next.setFlag(PressableState::focused, hasFocus() && _keyboardHighlight && !disabled);
    applyStates(next);
}

void Pressable::setState(PressableState state, bool on) {
    PressableStates next = _states;
    next.setFlag(state, on);
    applyStates(next);
}

void Pressable::applyStates(PressableStates next) {
    if (next == _states) {
        return;
    }
    _states = next;
    // Going from hovered (1) to hovered and pressed (3) leaves 2, so the press token is used.
    // Press and selection take precedence when hover changes in the same step.
    const PressableStates changed = next ^ _shown;
    const MotionToken* token = nullptr;
    if (changed & (PressableState::pressed | PressableState::selected)) {
        token = &motion().state;
    } else if (changed & PressableState::hovered) {
        token = &motion().hover;
    }
    if (token) {
        // displayedFillColor reads _curve and _shown, so the starting colour must be taken before
        // either is replaced.
        _from = displayedFillColor(); // a fade still running continues from where it is
        _curve = token;
        _shown = next;
        _fade.start(token->duration());
    }
    _shown = next; // also when only focus or disabled changed: those show at once
    placeRing();
    update();
}

// Ends a press without a tap: with _pressInside cleared, mouseReleaseEvent ignores the release
// that follows.
void Pressable::cancelPress() {
    _pressInside = false;
    _longPressTimer.reset();
    setState(PressableState::pressed, false);
}

void Pressable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visual = visualRect();
    paintBehind(painter, visual);
    // Fills that lie in front are left out here, as the content would cover them.
    if (!_fill->inFront) {
        const QColor color = displayedFillColor();
        if (color.alpha() > 0) {
            painter.fillPath(outerPath(_shape, visual), color);
        }
    }
    paintContent(painter, visual);
    // Child widgets paint over their parent, so with composed content the front is a widget of its
    // own and has to be repainted whenever the states change the look.
    if (!_front) {
        paintFront(painter);
    } else {
        _front->update();
    }
}

void Pressable::enterEvent(QEnterEvent* event) {
    _pointerInside = true;
    // Goes through syncStates rather than setState, so that a disabled or absorbed control does
    // not become hovered.
    syncStates();
    QWidget::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event) {
    _pointerInside = false;
    setState(PressableState::hovered, false);
    QWidget::leaveEvent(event);
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    // Absorbed presses are accepted so that they do not pass through to the parent; an inactive
    // control ignores them, which lets the parent have them.
    if (_absorbed) {
        event->accept();
        return;
    }
    if (!isActive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Using the mouse hides the focus ring; syncStates below applies that.
    _keyboardHighlight = false;
    _pressInside = true;
    _longPressFired = false;
    syncStates();
    setState(PressableState::pressed, true);
    if (_onLongPress) {
        _longPressTimer = vexo::timers().oneShot(kLongPressTimeout, [this] {
            _longPressFired = true;
            // The release after a long press then finds no press and does not tap as well.
            _pressInside = false;
            setState(PressableState::pressed, false);
            // Runs from a copy, and last, because the callback may replace itself or close the
            // screen.
            TapCallback onLongPress = _onLongPress;
            onLongPress();
        });
    }
}

void Pressable::mouseMoveEvent(QMouseEvent* event) {
    if (_absorbed) {
        event->accept();
        return;
    }
    // Leaving the widget ends the press for good; coming back does not resume it. The tap margin
    // around the visual still counts as inside.
    if (_pressInside && !rect().contains(event->position().toPoint())) {
        cancelPress();
    }
    event->accept();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (_absorbed) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !_pressInside) {
        event->ignore();
        return;
    }
    event->accept();
    const bool tap = rect().contains(event->position().toPoint()) && !_longPressFired;
    // Clears the pressed state and the timer while the control surely still exists.
    cancelPress();
    if (tap) {
        activate(); // last: the tap may close what this surface lives on
    }
}

void Pressable::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click arrives as this event instead of a press.
    mousePressEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    // Any key makes the ring appear when focus came without it, for instance from autofocus.
    if (hasFocus() && !_keyboardHighlight) {
        _keyboardHighlight = true;
        syncStates();
    }
    const int key = event->key();
    const bool activation = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (activation && isActive() && !_absorbed && event->modifiers() == Qt::NoModifier) {
        event->accept();
        // Repeats of a held key are accepted but run nothing, so holding it taps once.
        if (!event->isAutoRepeat()) {
            activate();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void Pressable::focusInEvent(QFocusEvent* event) {
    _keyboardHighlight = isKeyboardReason(event->reason());
    syncStates();
    QWidget::focusInEvent(event);
}

void Pressable::focusOutEvent(QFocusEvent* event) {
    _keyboardHighlight = false;
    syncStates();
    QWidget::focusOutEvent(event);
}

void Pressable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Counts as done only once focus was requested, so a control that is inactive at first tries
    // again on its next show.
    if (_autofocus && !_autofocusDone && isActive()) {
        _autofocusDone = true;
        setFocus(Qt::OtherFocusReason);
    }
    placeRing();
}

void Pressable::hideEvent(QHideEvent* event) {
    _pointerInside = false;
    cancelPress();
    syncStates();
    if (_ring) {
        // The ring is a sibling, so hiding this widget does not hide it.
        _ring->hide();
    }
    QWidget::hideEvent(event);
}

void Pressable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_content) {
        _content->setGeometry(visualRect().toAlignedRect());
    }
    if (_front) {
        _front->setGeometry(rect());
    }
    // An outside ring lies in the parent's coordinates, so it has to follow both a resize and a
    // move.
    placeRing();
}

void Pressable::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeRing();
}

bool Pressable::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange) {
        delete _ring.data(); // it is a child of the old parent
    }
    const bool handled = QWidget::event(event);
    // The control now has its new parent, so the ring can be placed beside it there.
    if (event->type() == QEvent::ParentChange) {
        placeRing();
    }
    return handled;
}

} // namespace tovik
