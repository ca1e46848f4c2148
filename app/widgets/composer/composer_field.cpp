/*
 * Keeps a plain text editor and a `ComposerTextController` in step in both directions. An edit
 * reaches `onContentsChange` or `onCursorMoved`, which hand the controller a new value; its
 * notification runs `onControllerChanged`, which writes back whatever text or selection differs.
 * Two flags stop that circle: `_writing` mutes the document's signals during a write-back, and
 * `_fromDocument` marks a notification that the document itself caused. The highlighter shares the
 * controller and caches its styled pieces, so it has to be invalidated before blocks are drawn
 * after a change.
 */
#include "app/widgets/composer/composer_field.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "vexo/src/ui/lifetime.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

// Sets just what differs from `base`, so that unset properties fall through to the field's own
// font and colour. A piece that differs in colour alone yields a format with a foreground and
// nothing else.
QTextCharFormat composerFieldFormat(const SpanStyle& style, const SpanStyle& base) {
    QTextCharFormat format;
    if (!(style.text == base.text)) {
        // Copies just the properties the font sets explicitly; the family list and weight are then
        // set by hand, so the format carries them either way.
        format.setFont(style.text.font(), QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setFontFamilies(QStringList{style.text.family} + style.text.fallbacks);
        format.setFontWeight(style.text.weight);
    }
    if (style.color != base.color) {
        format.setForeground(style.color);
    }
    if (style.italic) {
        format.setFontItalic(true);
    }
    if (style.underline) {
        format.setFontUnderline(true);
    }
    if (style.lineThrough) {
        format.setFontStrikeOut(true);
    }
    if (style.background) {
        format.setBackground(*style.background);
    }
    return format;
}

} // namespace

// Draws the controller's formatting over the document: the styled pieces are worked out once
// per change of the controller and cut per block.
class ComposerFieldHighlighter final : public QSyntaxHighlighter {
public:
    ComposerFieldHighlighter(ComposerTextController& controller, QTextDocument* document)
        : QSyntaxHighlighter(document), _controller(controller) {}

    // Drops the cache without drawing anything: the pieces are rebuilt by the next
    // `highlightBlock`.
    void invalidate() { _valid = false; }

protected:
    // Pieces are stored in document positions, while `setFormat` counts from the start of the
    // block. For a block at 10 with 5 characters, a piece 8..12 is cut to 10..12 and becomes
    // `setFormat(0, 2)`. The binary search relies on the pieces being in order and not
    // overlapping; a piece that ends exactly at 10 is skipped.
    void highlightBlock(const QString& text) override {
        ensurePieces();
        const qsizetype blockStart = currentBlock().position();
        const qsizetype blockEnd = blockStart + text.size();
        auto it = std::upper_bound(_pieces.begin(), _pieces.end(), blockStart,
                                   [](qsizetype at, const Piece& piece) { return at < piece.end; });
        for (; it != _pieces.end() && it->start < blockEnd; ++it) {
            const qsizetype from = std::max(it->start, blockStart);
            const qsizetype to = std::min(it->end, blockEnd);
            // An empty line inside a longer piece gets here with `from` equal to `to`.
            if (to > from) {
                setFormat(static_cast<int>(from - blockStart), static_cast<int>(to - from),
                          it->format);
            }
        }
    }

private:
    // A half-open range of document positions, `end` excluded.
    struct Piece {
        qsizetype start;
        qsizetype end;
        QTextCharFormat format;
    };

    void ensurePieces() {
        if (_valid) {
            return;
        }
        // Set before the early return below, so that having no pieces also counts as a finished
        // result.
        _valid = true;
        _pieces.clear();
        if (_controller.decorations().empty() && _controller.links().empty() &&
            _controller.mentions().empty()) {
            return;
        }
        const Palette& palette = designColors().palette();
        SpanStyle base;
        base.text = designText().body;
        base.color = palette.textPrimary;
        const EditableSpan span = _controller.buildTextSpan(base, false, palette.brand,
                                                            withAlpha(palette.textPrimary, 0.06));
        // The running sum of piece lengths gives the positions, so the span's text must match the
        // document character for character. With "Hi " in the base style and "bob" in bold, the
        // first adds no entry but moves `at` to 3, and the second is stored as 3..6.
        qsizetype at = 0;
        for (const EditableSpan::Piece& piece : span.children) {
            const qsizetype end = at + piece.text.size();
            if (!(piece.style == base)) {
                _pieces.push_back({at, end, composerFieldFormat(piece.style, base)});
            }
            at = end;
        }
    }

    ComposerTextController& _controller;
    std::vector<Piece> _pieces;
    bool _valid = false;
};

ComposerField::ComposerField(ComposerTextController& controller, QWidget* parent)
    : QPlainTextEdit(parent), _controller(controller) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on instead of typing a tab character.
    setTabChangesFocus(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFont(designText().body.font());
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setBackgroundVisible(false);
    // Connected before the highlighter exists, so the controller has the new text before the
    // changed blocks are drawn again.
    connect(document(), &QTextDocument::contentsChange, this, &ComposerField::onContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ComposerField::onCursorMoved);
    // Needed beside the cursor signal: dropping a selection while the caret stays put changes no
    // cursor position.
    connect(this, &QPlainTextEdit::selectionChanged, this, &ComposerField::onCursorMoved);
    _highlighter = std::make_unique<ComposerFieldHighlighter>(_controller, document());
    // Subscribed after the highlighter is made, because `onControllerChanged` uses it without a
    // check.
    vexo::disposeBy(vexo::subscribe(_controller, [this] { onControllerChanged(); }),
                    vexo::lifetimeOf(*this));
    // Brings in the text and selection the controller already holds.
    onControllerChanged();
}

ComposerField::~ComposerField() {
    // The subscription ends first, since its callback reaches the highlighter. The highlighter
    // then goes while the document it is attached to still exists.
    vexo::lifetimeOf(*this).dispose();
    _highlighter.reset();
}

QString ComposerField::documentText() const {
    // Raw text keeps non-breaking spaces, which `toPlainText` would turn into ordinary ones.
    // Separators are swapped one for one, so an index in the result equals a cursor position.
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = u'\n';
        }
    }
    return text;
}

ComposerSelection ComposerField::documentSelection() const {
    const QTextCursor cursor = textCursor();
    // The anchor comes first, which keeps the direction of a backward selection.
    return {cursor.anchor(), cursor.position()};
}

int ComposerField::visualLineCount() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block that has not been laid out yet counts as one line: a paragraph wrapped into
        // three lines plus one without a layout gives 4.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return std::max(1, lines);
}

int ComposerField::lineHeight() const {
    // Rounded up so that a whole-pixel height never cuts the line: 17.2 becomes 18.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing()));
}

// Qt sends `ShortcutOverride` before it matches shortcuts; accepting it makes the same key arrive
// as an ordinary press in `keyPressEvent`.
bool ComposerField::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && claimsShortcut &&
        claimsShortcut(*static_cast<QKeyEvent*>(event))) {
        // Keys the composer handles reach it rather than a window shortcut.
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && isComposing()) {
        // The input method owns Enter while it composes; it never sends or breaks the line.
        event->accept();
        return;
    }
    if (keyHandler && keyHandler(*event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::inputMethodEvent(QInputMethodEvent* event) {
    // Stored before the base class runs, because that call inserts committed text and so triggers
    // `onContentsChange`. A commit usually carries an empty preedit, which makes `isComposing()`
    // false by then; `_inInputMethodEvent` still tells that the text came from the input method.
    _preedit = event->preeditString();
    QScopedValueRollback inside(_inInputMethodEvent, true);
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerField::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even without a callback, so the event does not travel on to the parent widget.
    event->accept();
    if (contextMenu) {
        contextMenu(event->globalPos());
    }
}

bool ComposerField::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void ComposerField::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        return;
    }
    // With a callback set, nothing is inserted here; without one, the text enters the document and
    // reaches the controller as an ordinary edit.
    if (insertPlain) {
        insertPlain(source->text());
    } else {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void ComposerField::onContentsChange(int position, int removed, int added) {
    Q_UNUSED(removed);
    if (_writing) {
        return;
    }
    ComposerValue next{documentText(), documentSelection(), std::nullopt};
    if (next.text == _controller.text()) {
        return; // a change of formats only
    }
    if (_inInputMethodEvent || isComposing()) {
        // Text an input method committed is never cut by the cap.
        next.composing = TextRange{position, position + added};
    }
    QScopedValueRollback fromDocument(_fromDocument, true);
    _controller.setValue(std::move(next));
}

void ComposerField::onCursorMoved() {
    if (_writing || _fromDocument) {
        return;
    }
    const QString text = documentText();
    if (text != _controller.text()) {
        return; // the text change follows and carries the selection
    }
    // Starts from a copy of the controller's value, so everything but the selection is carried
    // over.
    ComposerValue next = _controller.value();
    next.selection = documentSelection();
    QScopedValueRollback fromDocument(_fromDocument, true);
    _controller.setValue(std::move(next));
}

void ComposerField::onControllerChanged() {
    // Has to come before the write below: the insertion makes the highlighter redraw the changed
    // blocks at once, and old pieces would sit at old positions.
    _highlighter->invalidate();
    const QString shown = documentText();
    const QString& wanted = _controller.text();
    if (shown != wanted) {
        // Replace only what differs, so the field's undo keeps a small step.
        const qsizetype shorter = std::min(shown.size(), wanted.size());
        // Turning "hello world" into "hello brave world" finds a prefix of 6 and a suffix of 5, so
        // "brave " is inserted at 6 and nothing is removed.
        qsizetype prefix = 0;
        while (prefix < shorter && shown[prefix] == wanted[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix takes both
        // characters, the suffix stays 0 and one "a" is added at 2; without the bound the two
        // would overlap.
        while (suffix < shorter - prefix &&
               shown[shown.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix]) {
            ++suffix;
        }
        // Without the flag, this insertion would return through `onContentsChange` as if the user
        // had typed it.
        QScopedValueRollback writing(_writing, true);
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(prefix));
        cursor.setPosition(static_cast<int>(shown.size() - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(wanted.mid(prefix, wanted.size() - prefix - suffix));
    }
    const ComposerSelection& selection = _controller.selection();
    // A selection that is invalid or reaches past the text is left alone, and an equal one is not
    // set again.
    if (selection.isValid() && selection.end() <= wanted.size() &&
        !(documentSelection() == selection)) {
        QScopedValueRollback writing(_writing, true);
        QTextCursor cursor = textCursor();
        // `base` becomes the anchor and `extent` the caret, so 8 to 3 stays a backward selection
        // with the caret at 3.
        cursor.setPosition(static_cast<int>(selection.base));
        cursor.setPosition(static_cast<int>(selection.extent), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    // After a plain edit the highlighter redraws the changed blocks by itself, once the controller
    // has the new text. The whole document is redone when the change began in the controller or
    // the controller altered the edit. Signals raised by this redraw carry unchanged text, which
    // `onContentsChange` drops.
    if (!_fromDocument || shown != wanted) {
        _highlighter->rehighlight();
    }
}

} // namespace tovik
