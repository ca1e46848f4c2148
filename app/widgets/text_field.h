#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/widgets/field_frame.h"
#include "app/widgets/text_block.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The error line under a field: the error glyph and the text, in the danger colour.
class FieldError final : public QWidget {
    Q_OBJECT

public:
    explicit FieldError(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return _text.text(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr double kGlyph = 16;
    static constexpr double kGap = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock _text;
};

// The kit's text input: an optional label above an animated frame, an optional error line and
// counter below it, and in password mode a show/hide control. One line by default; a field of
// several lines wraps its text, grows with it up to its most lines (then scrolls inside) and
// takes Enter as a line break. The label, the hint and the control's tooltip follow the
// language; the colours follow the theme.
class TovikTextField final : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        std::optional<Phrase> label;
        bool capsLabel = false;
        std::optional<Phrase> hint;
        // Any value, the empty text too, puts the field into its error look.
        std::optional<QString> errorText;
        bool password = false;
        // In grapheme clusters; also turns the counter on.
        std::optional<int> maxLength;
        // The most lines the input shows; below one counts as one. Password fields keep one.
        int maxLines = 1;
        bool onSurface = false;
        // Compact height forced on or off; absent: the window decides.
        std::optional<bool> wide;
        bool autofocus = false;
        std::function<void(const QString&)> onSubmitted;
        std::function<void(const QString&)> onChanged;
        // Shown at the end of the frame, owned by the field; ignored in password mode.
        QWidget* trailing = nullptr;
    };

    explicit TovikTextField(Settings settings, QWidget* parent = nullptr);
    ~TovikTextField() override;

    // The input of a one-line field (`isMultiLine()` false).
    QLineEdit& input() const { return *_input; }
    // The input of a field of several lines (`isMultiLine()` true).
    QPlainTextEdit& multiLineInput() const { return *_lines; }
    // Whichever of the two the field has: what takes the keys and the focus.
    QWidget& editor() const;
    bool isMultiLine() const { return _lines != nullptr; }
    // The lines the input shows now: its wrapped lines, from one up to its most.
    int shownLines() const { return _shownLines; }
    QString text() const;
    void setText(const QString& text);
    void setErrorText(std::optional<QString> errorText);
    const std::optional<QString>& errorText() const { return _settings.errorText; }
    void setHint(std::optional<Phrase> hint);
    void setLabel(std::optional<Phrase> label);
    // The label and the hint in the current language; empty without one.
    QString labelText() const;
    QString hintText() const;
    void setCapsLabel(bool caps);
    void setOnSurface(bool onSurface);
    void setOnSubmitted(std::function<void(const QString&)> onSubmitted);

    bool isObscured() const;
    bool isComposing() const { return !_preedit.isEmpty(); }
    FieldFrame& frame() const { return *_frame; }
    FieldButton* toggleButton() const { return _frame->button(); }
    // "12/70", or empty without a maximum length.
    QString counterText() const;
    double baseHeight() const;

    // Grapheme clusters of `text`: a flag or a skin-toned emoji is one.
    static int graphemeCount(const QString& text);
    // The first `count` grapheme clusters of `text`.
    static QString firstGraphemes(const QString& text, int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLabel();
    void applyHint();
    void applyObscured();
    void applyHeight();
    void onTextEdited();
    void textChangedTo(const QString& now);
    QPlainTextEdit* makeMultiLineInput();
    QLineEdit* makeOneLineInput();
    // Lines of the multi-line input's text as it wraps now.
    int wrappedLines() const;
    void applyLines();
    void focusAtEnd();
    void syncStates();
    bool hasBottomLine() const { return _settings.errorText || _settings.maxLength; }
    double labelHeight() const;
    double bottomLineHeight(double width) const;
    QColor labelColor() const;
    void place();

    Settings _settings;
    bool _obscured = true;
    bool _lastCompact = false;
    QString _preedit;
    TextBlock _label;
    TextBlock _counter;
    QPointer<FieldFrame> _frame;
    QPointer<QLineEdit> _input;
    QPointer<QPlainTextEdit> _lines;
    int _shownLines = 1;
    // Set while the field cuts the multi-line text back to its limit.
    bool _cutting = false;
    QPointer<FieldError> _error;
    QPointer<QWidget> _trailing;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tovik
