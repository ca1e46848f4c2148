#pragma once

#include "app/core/design/design_icons.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_block.h"

#include <functional>
#include <optional>

namespace tovik {

enum class ButtonSize { regular, dialog, small };

// Whether the window `widget` is shown in counts as a wide screen (the compact layouts).
bool isWideScreenFor(const QWidget& widget);

// The filled buttons share this one implementation: a label with an optional leading glyph on a
// pressable fill, hugging its label with padding unless its parent stretches it, at least the
// size's height and at least the tap side. A button without a tap callback is disabled; a busy
// one keeps its enabled colours but takes no clicks, keys or focus, and shows a spinner in place
// of its glyph once it has been busy for 300 ms.
class FilledButton : public Pressable {
    Q_OBJECT

public:
    ~FilledButton() override;

    // The label in the current language.
    const QString& label() const { return _label.text(); }
    void setLabel(Phrase label);
    // Hide Pressable's: a busy button must not run its tap.
    void setOnTap(TapCallback onTap);
    void setOnTapAsync(AsyncTapCallback onTap);
    void setSize(ButtonSize size);
    ButtonSize buttonSize() const { return _size; }
    // True: the compact heights of wide layouts; absent: the window decides.
    void setWide(std::optional<bool> wide);

    bool isBusy() const { return _busy; }
    bool isSpinnerShown() const { return _spinnerShown; }
    bool isCompact() const;
    // Enabled as assistive technology and the cursor see it: a tap is set and it is not busy.
    bool isInertEnabled() const;
    QColor foregroundColor() const;
    double leastHeight() const;
    double hugPadding() const;

    PressableSemantics semantics() const override;

protected:
    // `style` must outlive the button (styles are static values).
    FilledButton(const FilledButtonStyle& style, Phrase label, QWidget* parent);

    void setIcon(IconGlyph icon);
    void setBusy(bool busy);
    // Secondary buttons: the muted fill instead of a surface-coloured body.
    void setFilledLook(bool filled);

    QSizeF visualSizeHint() const override;
    QSizeF visualMinimumSize() const override;
    double visualHeightForWidth(double width) const override;
    void paintBehind(QPainter& painter, const QRectF& visual) override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    std::optional<Qt::CursorShape> cursorShape() const override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool hasTap() const { return _onTap || _onTapAsync; }
    void applyTap();
    void applyLook();
    void watchWindow();
    void layoutChanged();
    double leadingSide() const;
    double contentWidth(bool minimum) const;
    double contentHeightAt(double width) const;

    void applyLabel();

    const FilledButtonStyle& _style;
    Phrase _labelPhrase;
    TextBlock _label;
    TapCallback _onTap;
    AsyncTapCallback _onTapAsync;
    IconGlyph _icon;
    bool _busy = false;
    bool _filledLook = false;
    ButtonSize _size = ButtonSize::regular;
    std::optional<bool> _wide;
    bool _lastCompact = false;
    bool _spinnerShown = false;
    vexo::TimerPtr _spinnerTimer;
    vexo::TimerPtr _spinnerFrames;
    QPointer<QWidget> _watchedWindow;
};

// The main action: brand fill, white label; a disabled one shows the brand tint with a
// half-transparent label.
class PrimaryButton final : public FilledButton {
    Q_OBJECT

public:
    explicit PrimaryButton(Phrase label, QWidget* parent = nullptr);
    using FilledButton::setBusy;
    using FilledButton::setIcon;
};

// A quieter action: the label in the primary text colour on the surface colour, or on the muted
// fill when `filled`.
class SecondaryButton final : public FilledButton {
    Q_OBJECT

public:
    explicit SecondaryButton(Phrase label, QWidget* parent = nullptr);
    using FilledButton::setIcon;
    void setFilled(bool filled) { setFilledLook(filled); }
};

// A destructive action on the danger fill.
class DangerButton final : public FilledButton {
    Q_OBJECT

public:
    explicit DangerButton(Phrase label, QWidget* parent = nullptr);
};

// A text link in the brand colour (half transparent when disabled), with an optional glyph.
// It takes only its own size, centred in the room it is given.
class TextLinkButton final : public Pressable {
    Q_OBJECT

public:
    explicit TextLinkButton(Phrase label, QWidget* parent = nullptr);
    ~TextLinkButton() override;

    // The label in the current language.
    const QString& label() const { return _label.text(); }
    void setLabel(Phrase label);
    void setIcon(IconGlyph icon);
    QColor foregroundColor() const;

    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override;
    QSizeF visualMinimumSize() const override;
    double visualHeightForWidth(double width) const override;
    QSizeF visualSizeIn(const QSizeF& widgetSize) const override;
    void paintContent(QPainter& painter, const QRectF& visual) override;
    std::optional<Qt::CursorShape> cursorShape() const override;

private:
    double contentWidth() const;
    void applyLabel();

    Phrase _labelPhrase;
    TextBlock _label;
    IconGlyph _icon;
};

enum class CircleIconButtonFill { surface, muted, accent, danger, link };

// A round icon button: a 42 circle in a square of the tap side, the glyph at 22 in the middle.
// The surface and danger looks sit on a raised disc.
class CircleIconButton final : public Pressable {
    Q_OBJECT

public:
    CircleIconButton(IconGlyph icon, Phrase tooltip, QWidget* parent = nullptr);

    // The side of the square the button takes: the tap side, but never below the circle.
    static double tapTargetSide();
    static constexpr double kCircleDiameter = 42;

    void setIcon(IconGlyph icon);
    void setCircleFill(CircleIconButtonFill fill);
    CircleIconButtonFill circleFill() const { return _circleFill; }
    // The glyph's colour in place of the fill's own, read at every paint (so it follows the
    // theme); for a button that stands on a coloured surface of its own.
    void setIconColor(std::function<QColor()> color);
    QColor iconColor() const;

protected:
    QSizeF visualSizeHint() const override;
    void paintBehind(QPainter& painter, const QRectF& visual) override;
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    IconGlyph _icon;
    CircleIconButtonFill _circleFill = CircleIconButtonFill::surface;
    std::function<QColor()> _iconColor;
};

} // namespace tovik
