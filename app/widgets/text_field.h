#pragma once

#include "app/core/design/design_icons.h"
#include "app/core/design/design_shadows.h"
#include "app/l10n/phrase.h"
#include "app/widgets/fade_animation.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The interaction states a field frame shows: only focus and error change its look.
struct FieldStates {
    bool focused = false;
    bool error = false;
    bool operator==(const FieldStates&) const = default;
};

// The circular control at the end of a field frame: a 34 circle with an 18 glyph.
class FieldButton final : public Pressable {
    Q_OBJECT

public:
    FieldButton(IconGlyph icon, Phrase tooltip, QWidget* parent = nullptr);
    void setIcon(IconGlyph icon);
    IconGlyph icon() const { return _icon; }
    void setIconColor(std::optional<QColor> color);
    // A theme colour, read at each paint.
    void setIconColor(ThemeColor color);

    static constexpr double kCircle = 34;
    static constexpr double kGlyph = 18;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    std::optional<QColor> _color;
    ThemeColor _themeColor = nullptr;
};

// The animated frame of a text input: fill, border and focus shadow cross-fade between the
// idle, focused and error looks with the `state` motion token.
class FieldFrame final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor border;
        Shadows shadows;
    };

    explicit FieldFrame(QWidget* parent = nullptr);
    ~FieldFrame() override;

    // The least height raised to the tap side when tap targets are padded.
    static double leastHeight(double height);
    static Look lookOf(FieldStates states, bool onSurface);

    void setStates(FieldStates states);
    FieldStates states() const { return _shown; }
    void setOnSurface(bool onSurface);
    void setPill(bool pill);
    void setLeastHeight(double height);
    // The input (owned by the frame); `button` optional, owned by the frame.
    void setChild(QWidget* child);
    void setButton(FieldButton* button);
    FieldButton* button() const { return _button; }
    // The look on screen now, mid-fade included.
    Look drawnLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    FieldStates _shown;
    bool _onSurface = false;
    bool _pill = false;
    double _leastHeight = 52;
    Look _from;
    FadeAnimation _fade;
    QPointer<QWidget> _child;
    QPointer<FieldButton> _button;
};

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

// The kit's single-line text input: an optional label above an animated frame, an optional
// error line and counter below it, and in password mode a show/hide control. The text lives
// in the input (`input()`); callers read and write it there. The label, the hint and the
// control's tooltip follow the language; the colours follow the theme.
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

    QLineEdit& input() const { return *_input; }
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
    QPointer<FieldError> _error;
    QPointer<QWidget> _trailing;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tovik
