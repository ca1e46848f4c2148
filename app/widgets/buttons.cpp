/*
 * Measures and paints the filled and text link buttons, each a label with an optional leading
 * glyph on top of `Pressable`. Setters store their value and pass it on through a few private
 * steps, which give the base its tap, fill and shape or ask for a new layout and paint. Measuring
 * and painting rely on the same glyph size, gap and insets, so a change to one has to be matched
 * in the other. A filled button also follows the size of its window, because its least height can
 * depend on whether that window is wide.
 */
#include "app/widgets/buttons.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/progress_ring.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr std::chrono::milliseconds kSpinnerDelay{300};
constexpr double kButtonSpinnerSide = 18;
constexpr double kButtonSpinnerStroke = 2;
constexpr double kIconSize = 16;
constexpr double kLeadingGap = 8;
// The frame keeps 8 on each side of the content and 4 above and below it.
constexpr double kInsetX = 8;
constexpr double kInsetY = 4;

// Dialog buttons share the regular text style; they differ from regular ones only in their least
// height.
const TextStyle& labelStyle(ButtonSize size) {
    return size == ButtonSize::small ? designText().buttonSmall : designText().button;
}

} // namespace

// A widget without a parent is its own window in Qt, so before it is placed the answer comes from
// its own size. Filled buttons therefore check again when they are shown or get a new parent.
bool isWideScreenFor(const QWidget& widget) {
    const QWidget* window = widget.window();
    return layout::isWideScreen(QSizeF(window ? window->size() : widget.size()));
}

// ---- FilledButton ----

FilledButton::FilledButton(const FilledButtonStyle& style, Phrase label, QWidget* parent)
    : Pressable(parent), _style(style), _labelPhrase(std::move(label)) {
    _label.setStyle(labelStyle(_size));
    _label.setAlignment(Qt::AlignHCenter);
    _label.setText(_labelPhrase.in(l10n()));
    setMinTapSide(layout::kMinTapTargetSide);
    setAccessibleName(_label.text());
    applyLook();
    applyTap();
    // The callback captures `this`, so the subscription is tied to the button's lifetime. The
    // label is kept as a phrase as well as text so that it can be worded again in the new
    // language.
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyLabel(); }),
                    vexo::lifetimeOf(*this));
}

FilledButton::~FilledButton() = default;

void FilledButton::setLabel(Phrase label) {
    _labelPhrase = std::move(label);
    applyLabel();
}

// The accessible name is read back from the text block, so the text has to be set first. A new
// wording can change the width and the height, hence the new layout.
void FilledButton::applyLabel() {
    _label.setText(_labelPhrase.in(l10n()));
    setAccessibleName(_label.text());
    layoutChanged();
}

// At most one of the two callbacks is set: setting either clears the other, even when the new one
// is empty, which leaves the button disabled. During a busy phase the callback is only stored, and
// `applyTap` hands it to the base once the phase ends.
void FilledButton::setOnTap(TapCallback onTap) {
    _onTap = std::move(onTap);
    _onTapAsync = nullptr;
    applyTap();
}

void FilledButton::setOnTapAsync(AsyncTapCallback onTap) {
    _onTapAsync = std::move(onTap);
    _onTap = nullptr;
    applyTap();
}

void FilledButton::setSize(ButtonSize size) {
    if (size != _size) {
        _size = size;
        _label.setStyle(labelStyle(size));
        applyLook();
        layoutChanged();
    }
}

void FilledButton::setWide(std::optional<bool> wide) {
    if (wide != _wide) {
        _wide = wide;
        layoutChanged();
    }
}

void FilledButton::setIcon(IconGlyph icon) {
    if (icon != _icon) {
        _icon = icon;
        layoutChanged();
    }
}

// Only a change of state has an effect, so a second `setBusy(true)` does not restart the delay.
// Either change first drops the delay timer and the frame callback of the phase before.
void FilledButton::setBusy(bool busy) {
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    // A busy phase shorter than the delay never shows the spinner.
    _spinnerTimer.reset();
    _spinnerFrames.reset();
    const bool wasShown = std::exchange(_spinnerShown, false);
    if (busy) {
        // The spinner alters the leading width, so the layout is redone when it appears and again
        // when it goes. The frame callback merely asks for a repaint; the ring's phase is taken
        // from the clock at paint time.
        _spinnerTimer = vexo::timers().oneShot(kSpinnerDelay, [this] {
            _spinnerShown = true;
            _spinnerFrames =
                vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { update(); });
            layoutChanged();
        });
    }
    // Has to come after `_busy` has changed, since that flag decides which callback the base gets.
    applyTap();
    setInputAbsorbed(busy);
    if (wasShown) {
        layoutChanged();
    }
}

void FilledButton::setFilledLook(bool filled) {
    if (filled != _filledLook) {
        _filledLook = filled;
        applyLook();
    }
}

// An explicit setting wins over the window, so resizing the window then changes nothing.
bool FilledButton::isCompact() const {
    return _wide.value_or(isWideScreenFor(*this));
}

// The base cannot answer this, because during a busy phase it holds an empty placeholder tap.
bool FilledButton::isInertEnabled() const {
    return hasTap() && !_busy;
}

QColor FilledButton::foregroundColor() const {
    const bool live = hasTap() || _busy;
    return live ? _style.foreground() : _style.inertForeground();
}

// A regular button is at least 54 high, or 40 when compact, while a small one is 34 either way.
double FilledButton::leastHeight() const {
    switch (_size) {
    case ButtonSize::regular:
        return isCompact() ? 40 : 54;
    case ButtonSize::dialog:
        return isCompact() ? 36 : 46;
    case ButtonSize::small:
        return 34;
    }
    return 54;
}

double FilledButton::hugPadding() const {
    return _size == ButtonSize::small ? 14 : 20;
}

PressableSemantics FilledButton::semantics() const {
    if (!isInertEnabled()) {
        // Disabled and busy buttons are announced alike: a button, not enabled, with its label.
        return PressableSemantics{true, false, false, _label.text()};
    }
    PressableSemantics semantics = Pressable::semantics();
    semantics.label = _label.text();
    return semantics;
}

void FilledButton::applyTap() {
    if (_busy) {
        Pressable::setOnTap([] {}); // stays enabled, so it keeps its enabled colours
    } else if (_onTapAsync) {
        Pressable::setOnTapAsync(_onTapAsync);
    } else {
        Pressable::setOnTap(_onTap);
    }
    settingsChanged();
}

// A style without `filledFill` keeps its normal fill in either look. Neither fill nor shape
// affects the measured size, so a repaint is enough here and `setSize` asks for the new layout
// itself.
void FilledButton::applyLook() {
    setFill(_filledLook && _style.filledFill ? *_style.filledFill : *_style.fill);
    if (_size == ButtonSize::small) {
        setShape(StadiumBorder{});
    } else {
        setShape(RoundedRectBorder{radius::field});
    }
    update();
}

// Records the compact state this layout is requested for, so that window changes ask for another
// one only when that state flips.
void FilledButton::layoutChanged() {
    _lastCompact = isCompact();
    updateGeometry();
    update();
}

// The spinner replaces the glyph and never stands beside it. A button without a glyph needs 18 + 8
// = 26 more width once the spinner shows; one with a glyph needs only 2 more.
double FilledButton::leadingSide() const {
    if (_spinnerShown) {
        return kButtonSpinnerSide;
    }
    return _icon.isNull() ? 0 : kIconSize;
}

double FilledButton::contentWidth(bool minimum) const {
    const double leading = leadingSide();
    const double label = minimum ? _label.minIntrinsicWidth() : _label.maxIntrinsicWidth();
    return leading > 0 ? leading + kLeadingGap + label : label;
}

// With a glyph of 16 and a width of 124, the label is measured at 124 - 16 - 8 = 100. The clamp
// keeps that room from going negative in a very narrow button.
double FilledButton::contentHeightAt(double width) const {
    const double leading = leadingSide();
    const double forLabel = std::max(0.0, leading > 0 ? width - leading - kLeadingGap : width);
    return std::max(leading, _label.sizeFor(forLabel).height());
}

QSizeF FilledButton::visualSizeHint() const {
    const double width = contentWidth(false) + 2 * hugPadding();
    return {width, visualHeightForWidth(width)};
}

// Counts the inset of 8 per side instead of the hug padding of 20 or 14, so a tight parent can
// squeeze the padding as well as the label.
QSizeF FilledButton::visualMinimumSize() const {
    const double width = contentWidth(true) + 2 * kInsetX;
    return {width, visualHeightForWidth(width)};
}

// At a width of 100 the content gets 84. A label 60 high there gives 60 + 8 = 68, while one 20
// high gives 28 and the least height wins.
double FilledButton::visualHeightForWidth(double width) const {
    return std::max(leastHeight(),
                    contentHeightAt(std::max(0.0, width - 2 * kInsetX)) + 2 * kInsetY);
}

void FilledButton::paintBehind(QPainter& painter, const QRectF& visual) {
    if (_style.filledFill && !_filledLook) {
        painter.fillPath(outerPath(shape(), visual), designColors().palette().surface);
    }
}

void FilledButton::paintContent(QPainter& painter, const QRectF& visual) {
    const QColor foreground = foregroundColor();
    const double available = std::max(0.0, visual.width() - 2 * kInsetX);
    const double leading = leadingSide();
    const double gap = leading > 0 ? kLeadingGap : 0;
    const double labelRoom = std::max(0.0, available - leading - gap);
    const QSizeF labelSize = _label.sizeFor(labelRoom);
    const double labelWidth = std::min(labelSize.width(), labelRoom);
    const double rowWidth = leading + gap + labelWidth;
    // Glyph, gap and label are centred as one row. In a visual 140 wide, a glyph of 16 and a label
    // of 76 make a row of 100, which starts at 70 - 50 = 20 and puts the label at 44.
    const double left = visual.center().x() - rowWidth / 2;

    if (_spinnerShown) {
        const QRectF box(left, visual.center().y() - kButtonSpinnerSide / 2, kButtonSpinnerSide,
                         kButtonSpinnerSide);
        paintProgressRing(painter, box, foreground, kButtonSpinnerStroke,
                          vexo::clock().monotonic());
    } else if (!_icon.isNull()) {
        const QRectF box(left, visual.center().y() - kIconSize / 2, kIconSize, kIconSize);
        icons().paint(painter, _icon, box, foreground);
    }
    const QRectF labelBox(left + leading + gap, visual.center().y() - labelSize.height() / 2,
                          labelWidth, labelSize.height());
    _label.paint(painter, labelBox, foreground);
}

std::optional<Qt::CursorShape> FilledButton::cursorShape() const {
    if (!isInertEnabled()) {
        return Qt::ArrowCursor;
    }
    return Pressable::cursorShape();
}

// Moves the event filter from the old window to the current one; the old pointer reads null if
// that window has been destroyed. A button that is its own window gets no filter. The compact
// state is compared at the end because the new window may be of the other kind.
void FilledButton::watchWindow() {
    QWidget* current = window();
    if (current == _watchedWindow) {
        return;
    }
    if (_watchedWindow) {
        _watchedWindow->removeEventFilter(this);
    }
    _watchedWindow = current;
    if (current && current != this) {
        current->installEventFilter(this);
    }
    if (isCompact() != _lastCompact) {
        layoutChanged();
    }
}

bool FilledButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize &&
        isCompact() != _lastCompact) {
        layoutChanged();
    }
    return Pressable::eventFilter(watched, event);
}

void FilledButton::showEvent(QShowEvent* event) {
    watchWindow();
    Pressable::showEvent(event);
}

// Qt sends `ParentChange` only to the widget whose own parent changed. When an ancestor moves to
// another window, `showEvent` picks up the new window instead.
bool FilledButton::event(QEvent* event) {
    const bool handled = Pressable::event(event);
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
    }
    return handled;
}

PrimaryButton::PrimaryButton(Phrase label, QWidget* parent)
    : FilledButton(buttonStyles::primary, std::move(label), parent) {}

SecondaryButton::SecondaryButton(Phrase label, QWidget* parent)
    : FilledButton(buttonStyles::secondary, std::move(label), parent) {}

DangerButton::DangerButton(Phrase label, QWidget* parent)
    : FilledButton(buttonStyles::danger, std::move(label), parent) {}

// ---- TextLinkButton ----

TextLinkButton::TextLinkButton(Phrase label, QWidget* parent)
    : Pressable(parent), _labelPhrase(std::move(label)) {
    _label.setStyle(designText().link);
    _label.setAlignment(Qt::AlignHCenter);
    _label.setText(_labelPhrase.in(l10n()));
    setShape(RoundedRectBorder{radius::control});
    setMinTapSide(layout::kMinTapTargetSide);
    // The fixed policy keeps layouts from stretching the link beyond its size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_label.text());
    settingsChanged();
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { applyLabel(); }),
                    vexo::lifetimeOf(*this));
}

TextLinkButton::~TextLinkButton() = default;

void TextLinkButton::setLabel(Phrase label) {
    _labelPhrase = std::move(label);
    applyLabel();
}

void TextLinkButton::applyLabel() {
    _label.setText(_labelPhrase.in(l10n()));
    setAccessibleName(_label.text());
    updateGeometry();
    update();
}

void TextLinkButton::setIcon(IconGlyph icon) {
    if (icon != _icon) {
        _icon = icon;
        updateGeometry();
        update();
    }
}

QColor TextLinkButton::foregroundColor() const {
    const QColor brand = designColors().palette().brand;
    return isActive() ? brand : withAlpha(brand, 0.5);
}

PressableSemantics TextLinkButton::semantics() const {
    if (!isActive()) {
        return PressableSemantics{true, false, false, _label.text()};
    }
    PressableSemantics semantics = Pressable::semantics();
    semantics.label = _label.text();
    return semantics;
}

double TextLinkButton::contentWidth() const {
    const double label = _label.maxIntrinsicWidth();
    return _icon.isNull() ? label : kIconSize + kLeadingGap + label;
}

QSizeF TextLinkButton::visualSizeHint() const {
    const double width = contentWidth() + 2 * kInsetX;
    return {width, visualHeightForWidth(width)};
}

QSizeF TextLinkButton::visualMinimumSize() const {
    const double label = _label.minIntrinsicWidth();
    const double width = (_icon.isNull() ? label : kIconSize + kLeadingGap + label) + 2 * kInsetX;
    return {width, visualHeightForWidth(width)};
}

// Unlike a filled button there is no least height. At a width of 120 with a glyph, the label gets
// 120 - 16 - 24 = 80, and a label 20 high makes the link 28 high.
double TextLinkButton::visualHeightForWidth(double width) const {
    const double room =
        std::max(0.0, width - 2 * kInsetX - (_icon.isNull() ? 0 : kIconSize + kLeadingGap));
    const double content = std::max(_icon.isNull() ? 0 : kIconSize, _label.sizeFor(room).height());
    return content + 2 * kInsetY;
}

// Keeps the visual at its hint in a larger widget: a hint of 120 stays 120 in a width of 200. In a
// width of 90 it shrinks to 90, and the height is measured again because the label may wrap.
QSizeF TextLinkButton::visualSizeIn(const QSizeF& widgetSize) const {
    const QSizeF hint = visualSizeHint();
    const double width = std::min(hint.width(), widgetSize.width());
    return {width, std::min(visualHeightForWidth(width), widgetSize.height())};
}

void TextLinkButton::paintContent(QPainter& painter, const QRectF& visual) {
    const QColor foreground = foregroundColor();
    const QRectF content = visual.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    double left = content.left();
    double room = content.width();
    if (!_icon.isNull()) {
        icons().paint(painter, _icon,
                      QRectF(left, content.center().y() - kIconSize / 2, kIconSize, kIconSize),
                      foreground);
        left += kIconSize + kLeadingGap;
        room = std::max(0.0, room - kIconSize - kLeadingGap);
    }
    // The label box spans all the room that is left, and the block's centre alignment places the
    // text within it.
    const QSizeF size = _label.sizeFor(room);
    _label.paint(painter,
                 QRectF(left, content.center().y() - size.height() / 2, room, size.height()),
                 foreground);
}

std::optional<Qt::CursorShape> TextLinkButton::cursorShape() const {
    if (!isActive()) {
        return Qt::ArrowCursor;
    }
    return Pressable::cursorShape();
}

} // namespace tovik
