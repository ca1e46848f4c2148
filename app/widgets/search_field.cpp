/*
 * Puts a line edit and a search glyph inside a pill-shaped frame and keeps a clear control in step
 * with the text. Row draws the glyph and places the input, while refresh brings the clear control,
 * the frame's height and Row back in line after a change of text, size or parent, or when the
 * field is shown. Row reads its end space back from the field, so the clear control must be up to
 * date before Row::place runs.
 */
#include "app/widgets/search_field.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/theme_palette.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

QColor typedColor() {
    return designColors().palette().textPrimary;
}
QColor searchHintColor() {
    return designColors().palette().textTertiary;
}

} // namespace

// The search glyph and the input, with the start and end padding of the frame's content.
class SearchField::Row final : public QWidget {
public:
    Row(SearchField& field, QLineEdit* input) : _field(field), _input(input) {
        // The field creates the input without a parent; from here on the row owns it.
        input->setParent(this);
    }

    void place() {
        // The glyph, then the text's own start padding.
        const double start = kGlyphLead + kGlyph + kStartPadding;
        // With no text the end is kEndPadding alone: at a width of 240 the start takes 16 + 18 + 8
        // = 42 and the input gets 240 - 42 - 16 = 182. With text and a clear control, the padding
        // drops to 0 and the control's width takes its place.
        const double end = _field.endPadding() + (_field.isClearShown() ? _field.clearSide() : 0);
        _input->setGeometry(
            QRectF(start, 0, std::max(0.0, width() - start - end), height()).toAlignedRect());
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icons().paint(painter, DesignIcons::search,
                      QRectF(kGlyphLead, (height() - kGlyph) / 2, kGlyph, kGlyph),
                      searchHintColor());
    }

private:
    SearchField& _field;
    QLineEdit* _input;
};

SearchField::SearchField(Settings settings, QWidget* parent)
    : QWidget(parent), _settings(std::move(settings)) {
    _frame = new FieldFrame(this);
    _frame->setOnSurface(_settings.onSurface);
    _frame->setPill(true);
    _input = new QLineEdit();
    _input->setFrame(false);
    _input->setFont(designText().body.font());
    QPalette palette = _input->palette();
    // The input paints no background of its own, so the frame's fill shows behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    _input->setPalette(palette);
    followThemePalette(
        *_input, {{QPalette::Text, typedColor}, {QPalette::PlaceholderText, searchHintColor}});
    _input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The filter sees the input's focus changes and key presses before the input handles them.
    _input->installEventFilter(this);
    _row = new Row(*this, _input);
    _frame->setChild(_row);
    if (_settings.showClearButton) {
        // Placed here rather than as the frame's button: the text takes the frame's whole width
        // while the control is hidden.
        _clear = new FieldButton(DesignIcons::close,
                                 _settings.clearTooltip.value_or(&AppLocalizations::clearAction),
                                 _frame);
        _clear->setIconColor(typedColor);
        _clear->setOnTap([this] { clear(); });
    }
    // textEdited comes from the user's edits alone, so setText does not reach onChanged.
    // textChanged, connected below, also comes from setText and clear, so the layout follows every
    // change of the text.
    connect(_input, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_settings.onChanged) {
            _settings.onChanged(text);
        }
    });
    connect(_input, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(_input, &QLineEdit::returnPressed, this, [this] {
        if (_settings.onSubmitted) {
            _settings.onSubmitted(_input->text());
        }
    });
    applyHint();
    if (_settings.hint.translated() || !_settings.clearTooltip) {
        _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] { applyHint(); }));
    }
    // Focus given to the field goes on to the input, so callers need not reach for the inner
    // widget.
    setFocusProxy(_input);
    if (_settings.autofocus) {
        _input->setFocus(Qt::OtherFocusReason);
    }
    refresh();
}

SearchField::~SearchField() = default;

void SearchField::applyHint() {
    const QString hint = _settings.hint.in(l10n());
    _input->setPlaceholderText(hint);
    // A reader names the field by its hint, as it names the composer.
    _input->setAccessibleName(hint);
}

void SearchField::setText(const QString& text) {
    _input->setText(text);
}

void SearchField::clear() {
    _input->clear();
    // QLineEdit::clear does not emit textEdited, so the empty text is reported by hand. This
    // happens even if the field was already empty.
    if (_settings.onChanged) {
        _settings.onChanged(QString());
    }
}

double SearchField::endPadding() const {
    // This tests the text rather than the control's visibility. The two agree once refresh has
    // run, as it derives the visibility from the same test.
    return _settings.showClearButton && !_input->text().isEmpty() ? 0.0 : kEndPadding;
}

double SearchField::leastHeight() const {
    // An explicit setting wins; otherwise the answer depends on the window and can change when the
    // field moves to another one.
    const bool wide = _settings.wide.value_or(isWideScreenFor(*this));
    return FieldFrame::leastHeight(wide ? kWideHeight : kNarrowHeight);
}

double SearchField::clearSide() const {
    // The control may be wider than the frame's least height to give enough room for a tap, while
    // refresh keeps its height at the least height.
    return std::max(leastHeight(), layout::kMinTapTargetSide);
}

void SearchField::refresh() {
    const double least = leastHeight();
    if (_clear) {
        // Visibility is settled before Row::place below, which asks isClearShown. In the other
        // order the text would keep the width of the previous state.
        _clear->setVisible(!_input->text().isEmpty());
        const double side = clearSide();
        _clear->setGeometry(
            QRectF(_frame->width() - side, (_frame->height() - least) / 2, side, least)
                .toAlignedRect());
    }
    _frame->setLeastHeight(least);
    if (_row) {
        _row->place();
    }
    _frame->update();
}

QSize SearchField::sizeHint() const {
    return {240, static_cast<int>(std::ceil(leastHeight()))};
}

QSize SearchField::minimumSizeHint() const {
    // Twice the height is the narrowest the field asks for, which keeps the pill longer than it is
    // tall.
    return {static_cast<int>(std::ceil(leastHeight() * 2)),
            static_cast<int>(std::ceil(leastHeight()))};
}

void SearchField::resizeEvent(QResizeEvent*) {
    _frame->setGeometry(rect());
    refresh();
}

bool SearchField::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // leastHeight can depend on the window, which may not be known at construction, so the
        // layout is redone and the parent layout is told of the new hints.
        refresh();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _input) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            _frame->setStates({.focused = _input->hasFocus()});
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                   !_input->text().isEmpty()) {
            clear();
            // Returning true stops the key here, so the same press cannot also close the page's
            // search. With no text the event goes on to the input.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tovik
