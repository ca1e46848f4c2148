/*
 * Paints a two-way choice between equal and lucky shares and handles its input, with segmentRect()
 * as the shared geometry for painting, hit testing and the screen reader's spots. Mouse, keys and
 * a spot's press all end in choose(), which updates the value, announces it, repaints and then
 * tells the owner. setLucky() makes the same change without calling the owner back. Wording is
 * looked up whenever it is needed, and a language change runs reword() to measure and place
 * everything again.
 */
#include "app/pages/envelopes/envelope_split_control.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/reader_node.h"
#include "vexo/src/ui/lifetime.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kTrackInset = 4;
constexpr double kSegmentGap = 4;
constexpr double kSegmentPadding = 16;
constexpr double kSegmentRadius = 8;
constexpr double kRingWidth = 2;

// Built anew on each call, so measuring and painting both follow the current language and text
// styles and there is no cache to invalidate.
TextBlock segmentLine(bool lucky, bool selected) {
    const DesignText& text = designText();
    TextBlock block(currentLanguage().texts().envelopeSplit(lucky),
                    selected ? text.envelopeOptionStrong : text.envelopeOption);
    block.setMaxLines(1);
    block.setAlignment(Qt::AlignHCenter);
    return block;
}

} // namespace

EnvelopeSplitControl::EnvelopeSplitControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EnvelopeSplit"));
    // Tab reaches it; a click chooses without taking the keys.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Index 0 is equal and 1 is lucky, the mapping placeSpots() relies on too. The callbacks look
    // up the choice, wording and enabled state when asked, so a spot needs no rebuilding when
    // these change.
    for (const bool value : {false, true}) {
        _spots[value ? 1 : 0] = new vexo::ReaderSpot(
            {.role = QAccessible::RadioButton,
             .name = [value] { return currentLanguage().texts().envelopeSplit(value); },
             .checked = [this, value] { return _lucky == value; },
             .press = [this, value] { choose(value); },
             .enabled = [this] { return isEnabled(); },
             .tabStop = false},
            this);
    }
    // Has to follow the loop: reword() places the spots, and they are null until the loop has made
    // them.
    reword();
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { reword(); }),
                    vexo::lifetimeOf(*this));
}

EnvelopeSplitControl::~EnvelopeSplitControl() {
    // Ends the language subscription while the members that reword() works on still exist.
    vexo::lifetimeOf(*this).dispose();
}

// Leaves _onChoose alone, so an owner can push its own value in without hearing it back as a
// user's choice.
void EnvelopeSplitControl::setLucky(bool lucky) {
    if (lucky != _lucky) {
        _lucky = lucky;
        announceChoice();
        update();
    }
}

void EnvelopeSplitControl::announceChoice() {
    // Both choices changed their check: a reader says which one is chosen now.
    for (vexo::ReaderSpot* spot : _spots) {
        announceToggled(*spot);
    }
}

void EnvelopeSplitControl::reword() {
    setAccessibleName(currentLanguage().texts().envelopeSplitLabel());
    updateGeometry();
    // The lucky segment starts where the equal one ends, so new words can move it even when the
    // control keeps its size and gets no resize event.
    placeSpots();
    update();
}

double EnvelopeSplitControl::segmentWidth(bool lucky) const {
    // Measured in the chosen style, so that choosing one never moves the other.
    return segmentLine(lucky, true).maxIntrinsicWidth() + 2 * kSegmentPadding + 1;
}

// If equal measures 73 wide, it spans 4 to 77 and lucky starts at 4 + 73 + 4 = 81. Both are 44 - 8
// = 36 high.
QRectF EnvelopeSplitControl::segmentRect(bool lucky) const {
    const double equal = segmentWidth(false);
    const double height = kHeight - 2 * kTrackInset;
    return lucky
               ? QRectF(kTrackInset + equal + kSegmentGap, kTrackInset, segmentWidth(true), height)
               : QRectF(kTrackInset, kTrackInset, equal, height);
}

QSize EnvelopeSplitControl::sizeHint() const {
    const double width = 2 * kTrackInset + segmentWidth(false) + kSegmentGap + segmentWidth(true);
    // Rounded up, since cutting a width of 167.2 down to 167 would take room from the right inset.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kHeight)};
}

void EnvelopeSplitControl::choose(bool lucky) {
    // Choosing the current value again is a no-op, so the owner hears real changes only. The
    // enabled check matters for calls that don't come through Qt's input events, such as a spot's
    // press.
    if (lucky == _lucky || !isEnabled()) {
        return;
    }
    _lucky = lucky;
    announceChoice();
    update();
    // Comes last, so an owner that calls lucky() from the callback already gets the new value.
    if (_onChoose) {
        _onChoose(lucky);
    }
}

void EnvelopeSplitControl::placeSpots() {
    for (const bool value : {false, true}) {
        vexo::placeSpot(_spots[value ? 1 : 0], segmentRect(value));
    }
}

void EnvelopeSplitControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    QPainterPath track;
    // The track fills the whole widget while the segments keep their measured widths, so extra
    // width given by a layout shows as empty track on the right.
    track.addRoundedRect(QRectF(rect()), kSegmentRadius, kSegmentRadius);
    painter.fillPath(track, colors.fill);
    for (const bool value : {false, true}) {
        const QRectF segment = segmentRect(value);
        const bool selected = _lucky == value;
        if (selected) {
            QPainterPath fill;
            fill.addRoundedRect(segment, kSegmentRadius, kSegmentRadius);
            painter.fillPath(fill, colors.segmentFill);
        }
        const TextBlock label = segmentLine(value, selected);
        // Centred by line height: a 20 px line in a segment from 4 to 40 starts at 22 - 10 = 12.
        label.paint(painter,
                    QRectF(segment.left(), segment.center().y() - label.lineHeight() / 2,
                           segment.width(), label.lineHeight()),
                    selected ? colors.segmentText : colors.textSecondary);
    }
    if (hasFocus()) {
        // Works out to 2: the 2 px pen is centred 2 px outside the segment and covers 1 to 3 px
        // beyond it, which stays inside the 4 px inset. The radius grows by the same 2 to keep the
        // corners parallel.
        const double out = kRingWidth / 2 + 1;
        const QRectF ring = segmentRect(_lucky).adjusted(-out, -out, out, out);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.brand, kRingWidth));
        painter.drawRoundedRect(ring, kSegmentRadius + out, kSegmentRadius + out);
    }
}

void EnvelopeSplitControl::mousePressEvent(QMouseEvent* event) {
    // A press only arms a segment. One on the inset or the gap arms none, and the reset drops
    // whatever an earlier press left.
    _pressed.reset();
    for (const bool value : {false, true}) {
        if (segmentRect(value).contains(event->position())) {
            _pressed = value;
        }
    }
    // As a tap beside the fields does, a choice takes the keyboard away from them.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused != this) {
        focused->clearFocus();
    }
    event->accept();
}

void EnvelopeSplitControl::mouseReleaseEvent(QMouseEvent* event) {
    // Disarms whatever the outcome. The choice needs a left release over the segment that was
    // pressed, so sliding off it cancels.
    const auto pressed = std::exchange(_pressed, std::nullopt);
    if (event->button() == Qt::LeftButton && pressed &&
        segmentRect(*pressed).contains(event->position())) {
        choose(*pressed);
    }
}

void EnvelopeSplitControl::keyPressEvent(QKeyEvent* event) {
    // Combinations such as Ctrl+Left go to the base class, leaving them to parents and shortcuts.
    if (event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // The arrows name a fixed side, so repeating one does nothing more, while Space flips the
    // choice each time.
    case Qt::Key_Left:
        choose(false);
        return;
    case Qt::Key_Right:
        choose(true);
        return;
    case Qt::Key_Space:
        choose(!_lucky);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EnvelopeSplitControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring is painted from hasFocus(), so gaining or losing focus needs a repaint.
    update();
}

void EnvelopeSplitControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void EnvelopeSplitControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSpots();
}

void EnvelopeSplitControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

} // namespace tovik
