/*
 * Builds a form field from one native editor, a QLineEdit or a QPlainTextEdit, set in a frame,
 * with a label above and an error and character counter below. User edits pass through
 * onTextEdited, which enforces the length limit, and textChangedTo, which updates counter and
 * height before calling the owner. heightForWidth, place and paintEvent divide the height in the
 * same way and must stay in step. The constructor creates frame and editor before the apply
 * methods, which use both. Event filters on the editor and its window follow focus, composition
 * and resizing.
 */
#include "app/widgets/text_field.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/ui/lifetime.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Insets the text from the frame's start, and from its end when nothing follows it; place also
// uses it as the gap before a trailing widget.
constexpr double kStartPadding = 16;
constexpr double kLabelGap = 6;
constexpr double kCapsLabelGap = 8;
constexpr double kBottomGap = 6;
constexpr double kCounterGap = 8;

int ceilInt(double value) {
    return static_cast<int>(std::ceil(value));
}

QColor typedTextColor() {
    return designColors().palette().textPrimary;
}

QColor fieldHintColor() {
    return designColors().palette().textSecondary;
}

} // namespace

// ---- FieldError ----

FieldError::FieldError(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text, designText().footnote) {
    setAccessibleName(text);
    setAccessibleDescription(QStringLiteral("live"));
}

void FieldError::setText(const QString& text) {
    _text.setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize FieldError::sizeHint() const {
    const double width = kGlyph + kGap + _text.maxIntrinsicWidth();
    return {ceilInt(width), heightForWidth(ceilInt(width))};
}

// The text wraps in what the glyph and gap leave, with a floor of 1 so a very narrow widget still
// gets a usable width. The result is never under one line.
int FieldError::heightForWidth(int width) const {
    const double textWidth = std::max(1.0, width - kGlyph - kGap);
    return ceilInt(std::max(_text.sizeFor(textWidth).height(), _text.lineHeight()));
}

void FieldError::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor danger = designColors().palette().danger;
    const double line = _text.lineHeight();
    // The glyph is centred on the first line, not on the whole message, so it stays at the top
    // when the text wraps.
    icons().paint(painter, DesignIcons::error, QRectF(0, (line - kGlyph) / 2, kGlyph, kGlyph),
                  danger);
    _text.paint(painter, QRectF(kGlyph + kGap, 0, width() - kGlyph - kGap, height()), danger);
}

// ---- TovikTextField ----

TovikTextField::TovikTextField(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)) {
    // Layouts ask for heightForWidth only when the policy says so, and a wrapped error message
    // makes the height depend on the width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    _frame = new FieldFrame(this);
    _frame->setOnSurface(_settings.onSurface);
    // A password is one line whatever `maxLines` says, because hiding characters relies on
    // QLineEdit's echo mode. Just one of the two editors is created, and later methods test which
    // one exists.
    const bool multiLine = _settings.maxLines > 1 && !_settings.password;
    QWidget* input = multiLine ? static_cast<QWidget*>(makeMultiLineInput()) : makeOneLineInput();
    input->setFont(designText().body.font());
    input->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The input paints from its palette: keep that at the theme's colours.
    followThemePalette(
        *input, {{QPalette::Text, typedTextColor}, {QPalette::PlaceholderText, fieldHintColor}});
    // Lets eventFilter see focus, composition and Enter before the editor handles them.
    input->installEventFilter(this);
    _frame->setChild(input);

    if (_settings.password) {
        auto* toggle = new FieldButton(DesignIcons::eye, {});
        toggle->setOnTap([this] {
            _obscured = !_obscured;
            applyObscured();
        });
        _frame->setButton(toggle);
        // The field owns the trailing widget it is given. A password field has the reveal button
        // in that role, so the widget is deleted here; otherwise it is reparented to the field.
        delete _settings.trailing;
        _settings.trailing = nullptr;
    } else if (_settings.trailing) {
        _trailing = _settings.trailing;
        _trailing->setParent(this);
    }
    applyObscured();

    if (_settings.autofocus) {
        input->setFocus(Qt::OtherFocusReason);
    }
    // Focus given to the field itself lands in the editor.
    setFocusProxy(input);

    _counter.setStyle(designText().footnote);
    _counter.setWrap(false);
    // The counter needs its text before setErrorText and applyHeight run, since its width is taken
    // off the room for the error.
    _counter.setText(counterText());
    applyLabel();
    applyHint();
    setErrorText(_settings.errorText);
    applyHeight();
    // Label and hint are phrases resolved in the current language, so both are worded again when
    // it changes. The subscription is tied to the field's lifetime because the callback uses
    // `this`.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        applyLabel();
                                        applyHint();
                                    }),
                    vexo::lifetimeOf(*this));
}

QLineEdit* TovikTextField::makeOneLineInput() {
    _input = new QLineEdit();
    _input->setFrame(false);
    QPalette palette = _input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    _input->setPalette(palette);
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                         "lineedit-password-character: 8226; }"));
    // QLineEdit sends textEdited for user edits but not for setText, so cutting the text in
    // onTextEdited does not trigger itself again.
    connect(_input, &QLineEdit::textEdited, this, [this] { onTextEdited(); });
    connect(_input, &QLineEdit::textChanged, this,
            [this](const QString& now) { textChangedTo(now); });
    connect(_input, &QLineEdit::returnPressed, this, [this] {
        if (_settings.onSubmitted) {
            _settings.onSubmitted(_input->text());
        }
    });
    return _input;
}

QPlainTextEdit* TovikTextField::makeMultiLineInput() {
    _lines = new QPlainTextEdit();
    _lines->setFrameShape(QFrame::NoFrame);
    // Tab moves on through the form; Enter is the line break.
    _lines->setTabChangesFocus(true);
    _lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The field grows with its lines; past its most it scrolls without a bar, by the caret and
    // the wheel.
    _lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lines->document()->setDocumentMargin(0);
    QPalette palette = _lines->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    _lines->setPalette(palette);
    _lines->viewport()->setAutoFillBackground(false);
    _lines->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    // QPlainTextEdit has one signal for user and program changes alike. `_cutting` mutes the one
    // raised while onTextEdited replaces the text; the outer call then reports the text as it
    // stands after the cut.
    connect(_lines, &QPlainTextEdit::textChanged, this, [this] {
        if (_cutting) {
            return;
        }
        onTextEdited();
        textChangedTo(_lines->toPlainText());
    });
    // Wrapping changes with the width as well as with the text.
    connect(_lines->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { applyLines(); });
    return _lines;
}

// Shared by both editors. The owner's callback comes last, after the counter and the height have
// been updated.
void TovikTextField::textChangedTo(const QString& now) {
    _counter.setText(counterText());
    applyLines();
    update();
    if (_settings.onChanged) {
        _settings.onChanged(now);
    }
}

TovikTextField::~TovikTextField() = default;

QWidget& TovikTextField::editor() const {
    return _lines ? static_cast<QWidget&>(*_lines) : *_input;
}

QString TovikTextField::text() const {
    return _lines ? _lines->toPlainText() : _input->text();
}

void TovikTextField::setText(const QString& text) {
    // Text set by the program is cut here, before it reaches the editor, so the limit holds for it
    // as well as for typing.
    const QString kept = _settings.maxLength ? firstGraphemes(text, *_settings.maxLength) : text;
    if (_input) {
        _input->setText(kept);
        return;
    }
    _lines->setPlainText(kept);
    // setPlainText leaves the caret at the start, whereas QLineEdit's setText puts it at the end;
    // this makes the two behave alike.
    _lines->moveCursor(QTextCursor::End);
}

// An empty string differs from no value: it puts the frame in its error state without creating a
// message widget.
void TovikTextField::setErrorText(std::optional<QString> errorText) {
    _settings.errorText = std::move(errorText);
    if (_settings.errorText && !_settings.errorText->isEmpty()) {
        if (!_error) {
            _error = new FieldError(*_settings.errorText, this);
            // The field may already be on screen, and a child added then is not shown by itself.
            _error->show();
        }
        _error->setText(*_settings.errorText);
    } else {
        delete _error.data();
    }
    syncStates();
    updateGeometry();
    place();
    update();
}

void TovikTextField::setHint(std::optional<Phrase> hint) {
    _settings.hint = std::move(hint);
    applyHint();
}

void TovikTextField::applyHint() {
    if (_input) {
        _input->setPlaceholderText(hintText());
    } else {
        _lines->setPlaceholderText(hintText());
    }
}

QString TovikTextField::labelText() const {
    return _settings.label ? _settings.label->in(l10n()) : QString();
}

QString TovikTextField::hintText() const {
    return _settings.hint ? _settings.hint->in(l10n()) : QString();
}

void TovikTextField::setLabel(std::optional<Phrase> label) {
    _settings.label = std::move(label);
    applyLabel();
}

void TovikTextField::setCapsLabel(bool caps) {
    _settings.capsLabel = caps;
    applyLabel();
}

void TovikTextField::setOnSurface(bool onSurface) {
    _settings.onSurface = onSurface;
    _frame->setOnSurface(onSurface);
    update();
}

void TovikTextField::setOnSubmitted(std::function<void(const QString&)> onSubmitted) {
    _settings.onSubmitted = std::move(onSubmitted);
}

bool TovikTextField::isObscured() const {
    return _settings.password && _obscured;
}

// With three characters typed and a limit of 20 this gives "3/20"; without a limit it is empty.
QString TovikTextField::counterText() const {
    if (!_settings.maxLength) {
        return {};
    }
    return QStringLiteral("%1/%2").arg(graphemeCount(text())).arg(*_settings.maxLength);
}

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// and an "a" is three units but counts as 2.
int TovikTextField::graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

// Cuts at grapheme boundaries, so a surrogate pair or combining mark is not split. For "abc", a
// count of 2 stops at offset 2 and gives "ab"; a count of 5 runs out of boundaries and returns the
// whole text.
QString TovikTextField::firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

// The excess is taken from the end of the text, not from where the user typed. With a limit of 5,
// typing X into "abcde" after "abc" gives "abcXd" with the caret still at 4; a caret beyond the
// cut moves to its end.
void TovikTextField::onTextEdited() {
    if (!_settings.maxLength) {
        return;
    }
    const QString now = text();
    if (graphemeCount(now) <= *_settings.maxLength) {
        return;
    }
    // Cut what goes beyond the limit, keeping the caret where the edit left it when it can.
    const QString cut = firstGraphemes(now, *_settings.maxLength);
    if (_input) {
        const int caret = _input->cursorPosition();
        _input->setText(cut);
        _input->setCursorPosition(std::min<int>(caret, static_cast<int>(cut.size())));
        return;
    }
    QTextCursor cursor = _lines->textCursor();
    const int caret = cursor.position();
    _cutting = true;
    cursor.select(QTextCursor::Document);
    // Replacing the text through a cursor keeps the undo history, which setPlainText would clear.
    cursor.insertText(cut);
    _cutting = false;
    cursor.setPosition(std::min<int>(caret, static_cast<int>(cut.size())));
    _lines->setTextCursor(cursor);
}

void TovikTextField::applyLabel() {
    if (_settings.label) {
        const QString label = labelText();
        _label.setText(_settings.capsLabel ? label.toUpper() : label);
        _label.setStyle(_settings.capsLabel ? designText().capsLabel : designText().label);
        // The accessible name keeps the label's normal casing even when it is painted in capitals.
        editor().setAccessibleName(label);
    } else {
        _label.setText({});
    }
    updateGeometry();
    place();
    update();
}

// Keeps echo mode, icon and tooltip in agreement: while the text is hidden the button offers to
// show it, and the reverse. A multi-line field has nothing to hide.
void TovikTextField::applyObscured() {
    if (!_input) {
        return;
    }
    const bool obscured = isObscured();
    _input->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (FieldButton* toggle = _frame->button()) {
        toggle->setIcon(obscured ? DesignIcons::eye : DesignIcons::eyeOff);
        toggle->setTooltip(
            Phrase(obscured ? &AppLocalizations::showPassword : &AppLocalizations::hidePassword));
    }
}

// An explicit `wide` setting overrides the test of the screen. Wide gives 40 and narrow 52, passed
// through the frame's own minimum.
double TovikTextField::baseHeight() const {
    const bool compact = _settings.wide.value_or(isWideScreenFor(*this));
    return FieldFrame::leastHeight(compact ? 40 : 52);
}

void TovikTextField::applyHeight() {
    // Remembers which height was applied, so a window resize leads to new work only when the
    // answer changes.
    _lastCompact = _settings.wide.value_or(isWideScreenFor(*this));
    const double least = baseHeight();
    _frame->setLeastHeight(least);
    // The space after the text is 0 for a password, 8 beside a trailing widget and 16 otherwise.
    const double end = _settings.password ? 0 : _trailing ? 8 : kStartPadding;
    if (_input) {
        _input->setTextMargins(static_cast<int>(kStartPadding), 0, static_cast<int>(end), 0);
    } else {
        // One line sits in the middle of the least height; more lines add their height.
        const int top =
            static_cast<int>(std::floor((least - QFontMetricsF(_lines->font()).lineSpacing()) / 2));
        // With a least height of 52 and a line spacing of 20 the margin is 16 above and below.
        _lines->setContentsMargins(static_cast<int>(kStartPadding), top, static_cast<int>(end),
                                   top);
    }
    applyLines();
    updateGeometry();
    place();
}

int TovikTextField::wrappedLines() const {
    QTextDocument& document = *_lines->document();
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The editor lays out only what it shows: lay the block out at the editor's width.
        layout.blockBoundingRect(block);
        // A block is a paragraph and may wrap into several lines; one that reports none still
        // takes up a line.
        lines += std::max(1, block.lineCount());
    }
    return lines;
}

void TovikTextField::applyLines() {
    if (!_lines) {
        return;
    }
    // With `maxLines` at 4, six wrapped lines show as 4. At a base height of 52 and a spacing of
    // 20 the content height is then 52 + 3 * 20 = 112, and the rest scrolls.
    const int lines = std::clamp(wrappedLines(), 1, std::max(1, _settings.maxLines));
    const double lineHeight = QFontMetricsF(_lines->font()).lineSpacing();
    _frame->setContentHeight(baseHeight() + (lines - 1) * lineHeight);
    if (lines != _shownLines) {
        // Stored before place, which can resize the editor and so lead back here through the
        // document's size signal; the repeated call then finds the count unchanged and stops.
        _shownLines = lines;
        updateGeometry();
        place();
        _lines->ensureCursorVisible();
    }
}

void TovikTextField::focusAtEnd() {
    if (_input) {
        // QLineEdit selects its whole text when focused by Tab but not for a mouse reason;
        // deselect also drops a selection left from earlier.
        _input->setFocus(Qt::MouseFocusReason);
        _input->deselect();
        _input->setCursorPosition(static_cast<int>(_input->text().size()));
        return;
    }
    _lines->setFocus(Qt::MouseFocusReason);
    _lines->moveCursor(QTextCursor::End);
}

void TovikTextField::syncStates() {
    _frame->setStates(FieldStates{editor().hasFocus(), _settings.errorText.has_value()});
}

QColor TovikTextField::labelColor() const {
    const Palette& p = designColors().palette();
    return _settings.onSurface ? p.textSecondary : p.textMuted;
}

// Includes the gap under the label, so this is also where the frame starts. A label line of 18
// gives 24, or 26 in capitals, and 0 without a label.
double TovikTextField::labelHeight() const {
    if (!_settings.label) {
        return 0;
    }
    return _label.lineHeight() + (_settings.capsLabel ? kCapsLabelGap : kLabelGap);
}

double TovikTextField::bottomLineHeight(double width) const {
    if (!hasBottomLine()) {
        return 0;
    }
    double line = designText().footnote.lineHeight();
    if (_error) {
        // The counter shares the bottom line with the error, which wraps in what is left. At a
        // width of 240 and a counter of 30, the error gets 240 - (8 + 30) = 202. place repeats
        // this sum and must match it.
        const double counter =
            _settings.maxLength ? kCounterGap + _counter.maxIntrinsicWidth() : 0.0;
        line = std::max<double>(line, _error->heightForWidth(ceilInt(width - counter)));
    }
    return kBottomGap + line;
}

QSize TovikTextField::sizeHint() const {
    const int width = 240;
    return {width, heightForWidth(width)};
}

QSize TovikTextField::minimumSizeHint() const {
    return {ceilInt(baseHeight() * 2), heightForWidth(ceilInt(baseHeight() * 2))};
}

// Of the three parts, the bottom line is the one computed from `width`; label and frame add the
// same height whatever is passed.
int TovikTextField::heightForWidth(int width) const {
    return ceilInt(labelHeight() + _frame->sizeHint().height() + bottomLineHeight(width));
}

void TovikTextField::resizeEvent(QResizeEvent*) {
    // The editor must have its new geometry before applyLines counts the lines wrapped at that
    // width.
    place();
    // A new width wraps the text again.
    applyLines();
}

void TovikTextField::place() {
    if (!_frame) {
        return;
    }
    const double top = labelHeight();
    const int frameHeight = _frame->sizeHint().height();
    double frameWidth = width();
    if (_trailing) {
        const QSize hint = _trailing->sizeHint();
        // In a field 300 wide with a trailing widget of 40, the frame gets 300 - 40 - 16 = 244 and
        // the widget starts at 260, centred on the frame's height and not on the whole field.
        frameWidth = std::max(0.0, width() - hint.width() - kStartPadding);
        _trailing->setGeometry(static_cast<int>(width() - hint.width()),
                               static_cast<int>(top + (frameHeight - hint.height()) / 2.0),
                               hint.width(), hint.height());
    }
    _frame->setGeometry(0, static_cast<int>(top), static_cast<int>(frameWidth), frameHeight);
    if (_error) {
        const double counter =
            _settings.maxLength ? kCounterGap + _counter.maxIntrinsicWidth() : 0.0;
        const int errorWidth = std::max(0, ceilInt(width() - counter));
        _error->setGeometry(0, static_cast<int>(top + frameHeight + kBottomGap), errorWidth,
                            _error->heightForWidth(errorWidth));
    }
}

// Paints just the label and the counter; the frame, error and trailing widget are children that
// paint themselves. The counter is set against the right edge by its measured width.
void TovikTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_settings.label) {
        _label.paint(painter, QRectF(0, 0, width(), _label.lineHeight()), labelColor());
    }
    if (_settings.maxLength) {
        const double w = _counter.maxIntrinsicWidth();
        const double y = labelHeight() + _frame->height() + kBottomGap;
        _counter.paint(painter, QRectF(width() - w, y, w + 1, _counter.lineHeight()), labelColor());
    }
}

bool TovikTextField::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // Moving the field to another window must also move the filter, or resizes of the old
        // window would still be followed. A field that is its own window gets no filter.
        if (_watchedWindow != window()) {
            if (_watchedWindow) {
                _watchedWindow->removeEventFilter(this);
            }
            _watchedWindow = window();
            if (_watchedWindow && _watchedWindow != this) {
                _watchedWindow->installEventFilter(this);
            }
        }
        applyHeight();
        break;
    case QEvent::MouseButtonPress:
        // A tap on the label or the frame's padding focuses the field with the caret at the end.
        focusAtEnd();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TovikTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        if (_settings.wide.value_or(isWideScreenFor(*this)) != _lastCompact) {
            applyHeight();
        }
        // The resize is only observed; returning false lets the window handle it as usual.
        return false;
    }
    if (watched != &editor()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The frame takes the new state from the event type at once. The queued call reads the
        // real focus once the change has settled, and is dropped if the field is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { syncStates(); }, Qt::QueuedConnection);
        _frame->setStates(
            FieldStates{event->type() == QEvent::FocusIn, _settings.errorText.has_value()});
        break;
    case QEvent::InputMethod:
        // A commit that ends the composition carries an empty preedit string, which clears the
        // stored one.
        _preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter while a composition is open belongs to the input method: it commits the text,
        // it never submits the field.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isComposing()) {
            // Returning true keeps the key from the editor, so there is neither a returnPressed
            // signal nor a line break.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace tovik
