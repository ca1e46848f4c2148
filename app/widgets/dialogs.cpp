/*
 * Builds a modal question from a title and optional parts: body, verbatim text, link, text field
 * and checkbox, followed by a cancel and a confirm button. TovikDialog holds the answer state,
 * namely the field text and the checkbox flag, and buildPresenter() wires the widgets back to it
 * through callbacks. The confirm button, Enter in the field and Enter on the column all end in
 * confirm(), which pops with true, while the cancel button and the frame use popAction(). The fade
 * functions at the end pair each transition with the duration of the same motion token.
 */
#include "app/widgets/dialogs.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/widgets/buttons.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/outline_shape.h"
#include "app/widgets/pressable.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/scroll_physics.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/navi/screen_slot.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovik {
namespace {

constexpr int kPadding = 24;
constexpr double kCheckSide = 22;

// The column of a question dialog. It handles Enter only while it holds the focus itself, so
// Enter in the text field (or on a focused button) does what that control does.
class DialogContent final : public QWidget {
public:
    DialogContent(bool danger, std::function<void()> onConfirm, QWidget* parent = nullptr)
        : QWidget(parent), _danger(danger), _onConfirm(std::move(onConfirm)) {
        // A click on an empty part of the column gives it the focus, which makes Enter work there
        // again; Tab does not stop on it.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!isEnter(*event) || !hasFocus()) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Enter is consumed even when it confirms nothing, so it does not travel on to a parent
        // widget. A dangerous question is not confirmed this way, and a key held down from before
        // the dialog opened does not count, because its repeats are skipped.
        event->accept();
        if (!_danger && !event->isAutoRepeat() && _onConfirm) {
            _onConfirm();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        // The release is consumed like its press, so parents do not see half of a key stroke.
        if (isEnter(*event) && hasFocus()) {
            event->accept();
            return;
        }
        QWidget::keyReleaseEvent(event);
    }

private:
    static bool isEnter(const QKeyEvent& event) {
        return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    }

    bool _danger;
    std::function<void()> _onConfirm;
};

// The checkbox row: a check circle and its label; a tap flips it.
class CheckRow final : public Pressable {
public:
    // The row keeps no checked flag of its own. It asks `isOn` here and at each paint, so the
    // owner must repaint it after a change, as toggleCheckbox() does.
    CheckRow(const QString& label, std::function<bool()> isOn, QWidget* parent = nullptr)
        : Pressable(parent), _label(label, designText().detail), _isOn(std::move(isOn)) {
        _label.setWrap(true);
        setShape(RoundedRectBorder{8});
        setMinTapSide(44);
        setTooltip(label);
        setAccessibleChecked(*this, _isOn());
    }

protected:
    QSizeF visualSizeHint() const override {
        // Padding, circle, gap, text and padding: a label 100 wide asks for 8 + 22 + 8 + 100 + 8 =
        // 146.
        return {8 + kCheckSide + 8 + _label.maxIntrinsicWidth() + 8,
                std::max(44.0, _label.lineHeight())};
    }
    // Leaves 40 for the label, which wraps within it: 86 by 44 in all.
    QSizeF visualMinimumSize() const override { return {8 + kCheckSide + 8 + 40 + 8, 44}; }
    double visualHeightForWidth(double width) const override {
        // The same width that paintContent() gives the label, so the height measured here fits the
        // lines painted there. A row 200 wide leaves 200 - 46 = 154 for text, and the lower bound
        // of 1 covers rows narrower than the fixed parts.
        const double textWidth = std::max(1.0, width - (8 + kCheckSide + 8 + 8));
        // One line of 20 needs 32 and is raised to 44; two such lines give 40 + 12 = 52.
        return std::max(44.0, _label.sizeFor(textWidth).height() + 12);
    }
    QSizeF visualSizeIn(const QSizeF& size) const override { return size; }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        const Palette& p = designColors().palette();
        const QRectF circle(visual.left() + 8, visual.center().y() - kCheckSide / 2, kCheckSide,
                            kCheckSide);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_isOn()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.brand);
            painter.drawEllipse(circle);
            icons().paint(painter, DesignIcons::check, circle.adjusted(4, 4, -4, -4), p.onBrand);
        } else {
            painter.setPen(QPen(p.border, 1.5));
            painter.setBrush(Qt::NoBrush);
            // Inset by half the 1.5 pen width, so the outline stays inside the circle's square and
            // matches the outer size of the filled one.
            painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        const double left = circle.right() + 8;
        const QSizeF size = _label.sizeFor(visual.right() - 8 - left);
        _label.paint(
            painter,
            QRectF(left, visual.center().y() - size.height() / 2, size.width(), size.height()),
            p.textPrimary);
    }

private:
    TextBlock _label;
    std::function<bool()> _isOn;
};

// The box of verbatim text: the mono style on a rounded fill, as tall as its text up to a few
// lines. Longer text scrolls inside with the app's scroll behaviour; the thin scrollbar has a
// thumb only then.
class VerbatimBox final : public vexo::ScrollView {
public:
    static constexpr int kVerbatimBoxMaxHeight = 160;
    static constexpr int kVerbatimBoxMinHeight = 40;

    explicit VerbatimBox(QWidget* text)
        : vexo::ScrollView(nullptr, nullptr, std::make_shared<vexo::BouncingScrollPhysics>()) {
        setContent(text);
        // The scrollbar makes itself a child of the view, which therefore deletes it.
        new DesktopScrollbar(*this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumHeight(kVerbatimBoxMinHeight);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int text = content() ? content()->heightForWidth(width) : 0;
        // Content 20 high still gets a box of 40, content 100 high gets 100, and content 300 high
        // gets 160 and scrolls.
        return std::clamp(text, kVerbatimBoxMinHeight, kVerbatimBoxMaxHeight);
    }
    // The dialog gives the box its width; the height follows it.
    QSize sizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-wide border on whole pixels and keeps it within the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, designColors().palette().fill);
        painter.setPen(QPen(designColors().palette().divider, 1));
        painter.drawPath(path);
    }
};

QWidget* verbatimBox(const QString& verbatim) {
    auto* label = new TextLabel(breakAnywhere(verbatim), designText().mono,
                                [] { return designColors().palette().textPrimary; });
    // The accessible name is the original text, without the break characters added for the
    // display.
    label->setAccessibleName(verbatim);
    label->setObjectName(QStringLiteral("dialog-verbatim"));
    auto* inner = new QWidget;
    auto* padding = new QVBoxLayout(inner);
    padding->setContentsMargins(12, 8, 12, 8);
    padding->addWidget(label);
    inner->setAutoFillBackground(false);
    auto* box = new VerbatimBox(inner);
    box->setObjectName(QStringLiteral("dialog-verbatim-box"));
    return box;
}

} // namespace

// ---- TovikDialog ----

TovikDialog::TovikDialog(QString cancelLabel, QString confirmLabel, QString title, Options options)
    : _cancelLabel(std::move(cancelLabel))
    , _confirmLabel(std::move(confirmLabel))
    , _title(std::move(title))
    , _options(std::move(options)) {
    // Copied before any widget exists, so the field and the confirm button start from the same
    // text when they are built.
    if (_options.field) {
        _fieldText = _options.field->initialText;
    }
}

// Without a field, or with a field that has no check, any text is accepted.
bool TovikDialog::fieldAccepts(const QString& text) const {
    return !_options.field || !_options.field->isValid || _options.field->isValid(text);
}

void TovikDialog::confirm() {
    // Confirming can be asked for from several places; after the first pop the rest are ignored.
    if (!popped()) {
        pop(true);
    }
}

void TovikDialog::toggleCheckbox() {
    // Flipped first, because the row reads this flag back through its callback when it repaints.
    // The flag changes even when there is no row to update.
    _checkboxOn = !_checkboxOn;
    if (_checkbox) {
        _checkbox->update();
        setAccessibleChecked(*_checkbox, _checkboxOn);
        announceToggled(*_checkbox);
    }
}

void TovikDialog::refreshConfirm() {
    if (!_confirm) {
        return;
    }
    // Refused text leaves the button without a tap handler, and accepted text gives it one again.
    if (fieldAccepts(_fieldText)) {
        _confirm->setOnTap([this] { confirm(); });
    } else {
        _confirm->setOnTap({});
    }
}

QWidget* TovikDialog::buildPresenter(QWidget* parent) {
    // Without a parent there is nothing to measure, so the narrow width is used.
    const bool wide = parent && isWideScreenFor(*parent);
    const double width = wide ? kWideWidth : kNarrowWidth;
    auto* content = new DialogContent(_options.danger, [this] { confirm(); });
    content->setAccessibleName(_title);
    setAccessibleRole(*content, QAccessible::Dialog);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    // Keeps the layout from imposing its own minimum or maximum size on the column, whose width is
    // passed to the frame below.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    auto* title = new TextLabel(_title, designText().headline,
                                [] { return designColors().palette().textPrimary; });
    title->setAlignment(Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("dialog-title"));
    column->addWidget(title);
    if (_options.body) {
        column->addSpacing(8);
        auto* body = new TextLabel(*_options.body, designText().detail,
                                   [] { return designColors().palette().textSecondary; });
        body->setAlignment(Qt::AlignHCenter);
        body->setObjectName(QStringLiteral("dialog-body"));
        column->addWidget(body);
    }
    if (_options.verbatim) {
        column->addSpacing(16);
        // The only row with a stretch factor, so spare height goes to the verbatim box before the
        // rows without one.
        column->addWidget(verbatimBox(*_options.verbatim), 1);
    }
    if (_options.action) {
        column->addSpacing(12);
        auto* link = new TextLinkButton(_options.action->label);
        link->setIcon(_options.action->icon);
        link->setOnTap(_options.action->onTap);
        link->setObjectName(QStringLiteral("dialog-action"));
        column->addWidget(link);
    }
    if (_options.field) {
        column->addSpacing(12);
        _field = new TovikTextField({.hint = _options.field->hint,
                                     .onSurface = true,
                                     .wide = wide,
                                     .autofocus = true,
                                     .onSubmitted =
                                         [this](const QString& submitted) {
                                             // Enter in the field does not go through the confirm
                                             // button, so the check has to be repeated here.
                                             if (fieldAccepts(submitted)) {
                                                 confirm();
                                             }
                                         },
                                     .onChanged =
                                         [this](const QString& changed) {
                                             // Stored before the refresh, which judges _fieldText
                                             // and not the argument.
                                             _fieldText = changed;
                                             refreshConfirm();
                                         }});
        _field->setText(_fieldText);
        _field->input().setInputMethodHints(Qt::ImhUrlCharactersOnly);
        column->addWidget(_field);
    }
    if (_options.checkboxLabel) {
        column->addSpacing(16);
        auto* check = new CheckRow(*_options.checkboxLabel, [this] { return _checkboxOn; });
        check->setOnTap([this] { toggleCheckbox(); });
        check->setObjectName(QStringLiteral("dialog-checkbox"));
        _checkbox = check;
        column->addWidget(check);
    }
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _cancel = new SecondaryButton(_cancelLabel);
    _cancel->setFilled(true);
    _cancel->setSize(ButtonSize::dialog);
    _cancel->setWide(wide);
    _cancel->setOnTap(popAction());
    if (_options.danger) {
        _confirm = new DangerButton(_confirmLabel);
    } else {
        _confirm = new PrimaryButton(_confirmLabel);
    }
    _confirm->setSize(ButtonSize::dialog);
    _confirm->setWide(wide);
    // The cast gives both pointers one type, which the braced list needs. Equal stretch and the
    // expanding policy let the two buttons share the row.
    for (FilledButton* button : {static_cast<FilledButton*>(_cancel.data()), _confirm.data()}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    // Needs both the new confirm button and the field text, so it comes after them. A field whose
    // initial text is refused thus starts with a confirm button that has no tap handler.
    refreshConfirm();

    _frame = new ModalDialog(popAction(), content, width, std::nullopt, parent);
    // The focus decides what the first Enter does. In the field it submits the text, on the column
    // it confirms, and in a dangerous dialog without a field it lands on the cancel button. The
    // field is tested first, so a dangerous dialog with a field still starts in the field.
    if (_field) {
        _frame->setInitialFocus(&_field->input());
    } else if (_options.danger) {
        _frame->setInitialFocus(_cancel);
    } else {
        _frame->setInitialFocus(content);
    }
    return _frame;
}

vexo::TransitionFrame TovikDialog::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogFade(slot);
}

std::chrono::milliseconds TovikDialog::transitionDuration() const {
    return dialogFadeDuration();
}

// Puts a zero-width space between neighbouring characters, so a long unbroken string can wrap at
// any of them: "abc" becomes 5 code units, the three letters with two breaks between. The text is
// cut at grapheme boundaries, so a letter and its combining accent stay together.
QString breakAnywhere(const QString& text) {
    QString out;
    // Each grapheme adds at most one break, so twice the length is enough and the string need not
    // grow in the loop.
    out.reserve(text.size() * 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // There is no break before the first grapheme, and since breaks are added only in front of
        // one, none after the last.
        if (start > 0) {
            out += QChar(0x200B);
        }
        out += text.mid(start, end - start);
        start = end;
    }
    return out;
}

vexo::TransitionFrame dialogFade(const vexo::ScreenSlot& slot) {
    return TovikTransitions::dialog(slot, motion().fade);
}

std::chrono::milliseconds dialogFadeDuration() {
    return motion().fade.duration();
}

// The same transition as dialogFade(), but timed by the `sheet` token; use it together with
// dialogSheetFadeDuration(), so the curve and the length come from one token.
vexo::TransitionFrame dialogSheetFade(const vexo::ScreenSlot& slot) {
    return TovikTransitions::dialog(slot, motion().sheet);
}

std::chrono::milliseconds dialogSheetFadeDuration() {
    return motion().sheet.duration();
}

} // namespace tovik
