#pragma once

#include "app/core/design/design_icons.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_field.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovik {

// The rounded surface a dialog's content sits on: clipped to the panel radius, in the surface
// colour, with the dialog shadow. It swallows taps, so they never reach the scrim behind it.
class DialogSurface final : public QWidget {
    Q_OBJECT

public:
    explicit DialogSurface(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> _content;
};

// The frame of every centred dialog: a scrim over the whole window (a tap on it dismisses) and
// the content on a `DialogSurface` centred in it, at most `maxWidth` wide and, when given,
// `maxHeight` high, 4 from the window's edges.
class ModalDialog final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMargin = 4;

    ModalDialog(std::function<void()> onDismiss, QWidget* content, double maxWidth,
                std::optional<double> maxHeight = std::nullopt, QWidget* parent = nullptr);

    DialogSurface& surface() const { return *_surface; }
    double maxWidth() const { return _maxWidth; }
    // The widget that takes the keyboard focus when the dialog shows; none leaves it alone.
    void setInitialFocus(QWidget* widget) { _initialFocus = widget; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    std::function<void()> _onDismiss;
    double _maxWidth;
    std::optional<double> _maxHeight;
    QPointer<DialogSurface> _surface;
    QPointer<QWidget> _initialFocus;
    bool _pressedOnScrim = false;
};

// The one link action a dialog may offer ("Copy link").
struct DialogAction {
    IconGlyph icon;
    QString label;
    std::function<void()> onTap;
};

// The single text field a dialog may ask for: its hint, the text it starts with and the test
// the text must pass before the dialog can be confirmed.
struct DialogField {
    QString hint;
    QString initialText;
    std::function<bool(const QString&)> isValid;
};

// What a question offers besides its title and buttons.
struct DialogOptions {
    std::optional<QString> body;
    std::optional<QString> verbatim;
    std::optional<DialogAction> action;
    std::optional<DialogField> field;
    bool danger = false;
    std::optional<QString> checkboxLabel;
};

// The standard question: a title, optional body, verbatim text, link action, text field and
// checkbox, and a cancel and a confirm button. Its result is true when confirmed; cancel, a tap
// on the scrim, Escape and back navigation give no result. Enter confirms while the dialog
// itself has the focus, except in a `danger` dialog, which starts with the focus on its cancel
// button so that no destructive action runs from a stray Enter.
class TovikDialog final : public vexo::ResultScreen<bool> {
public:
    using Options = DialogOptions;

    static constexpr double kWideWidth = 400;
    static constexpr double kNarrowWidth = 300;

    TovikDialog(QString cancelLabel, QString confirmLabel, QString title, Options options = {});

    const QString& title() const { return _title; }
    const Options& options() const { return _options; }
    // The checkbox: ticked at first; callers read it once the dialog answered.
    bool checkboxOn() const { return _checkboxOn; }
    // The field's text as last edited; callers read it once the dialog answered.
    const QString& fieldText() const { return _fieldText; }

    // The content as built; null before the router showed the dialog.
    ModalDialog* frame() const { return _frame; }
    FilledButton* confirmButton() const { return _confirm; }
    SecondaryButton* cancelButton() const { return _cancel; }
    TovikTextField* textField() const { return _field; }
    QWidget* checkbox() const { return _checkbox; }

    void confirm();
    void toggleCheckbox();

    QWidget* buildPresenter(QWidget* parent) override;
    vexo::TransitionFrame buildTransition(const vexo::ScreenSlot& slot) const override;
    std::chrono::milliseconds transitionDuration() const override;
    bool closesOnEscape() const override { return true; }

private:
    void refreshConfirm();
    bool fieldAccepts(const QString& text) const;

    QString _cancelLabel;
    QString _confirmLabel;
    QString _title;
    Options _options;
    bool _checkboxOn = true;
    QString _fieldText;
    QPointer<ModalDialog> _frame;
    QPointer<FilledButton> _confirm;
    QPointer<SecondaryButton> _cancel;
    QPointer<TovikTextField> _field;
    QPointer<QWidget> _checkbox;
};

// `text` with a zero-width space between every two grapheme clusters, so that a long link
// wraps at any character.
QString breakAnywhere(const QString& text);

// How dialogs and modal forms come and go: a fade along the `fade` motion token's ease-out,
// taking no pointer input while it runs, so that a click meant for what was under the dialog
// never lands on a button still fading in.
vexo::TransitionFrame dialogFade(const vexo::ScreenSlot& slot);
std::chrono::milliseconds dialogFadeDuration();
// The same along the `sheet` token: the taller forms (the pin list, the forward picker, the
// envelope form and its results) come in as a sheet does.
vexo::TransitionFrame dialogSheetFade(const vexo::ScreenSlot& slot);
std::chrono::milliseconds dialogSheetFadeDuration();

} // namespace tovik
