/*
 * Lays out, paints and wires up the envelope form. The input widgets are children placed by
 * place(), while the title, sheet, labels and notes are painted in paintEvent(); both take their
 * positions from the same chain of helpers, fieldsTop() to noteTop(), where each builds on the one
 * before. Edits go straight to the view model, and refresh() carries its state back into the
 * widgets. The header values, the view height and the flying state are set from outside, and they
 * affect painting, height and visibility respectively.
 */
#include "app/pages/envelopes/envelope_form_column.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_split_control.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kFormInset = 16;
constexpr double kFormGap = 16;

const AppLocalizations& formTexts() {
    return currentLanguage().texts();
}

// A block that is measured in one place and painted in another needs the same style and line limit
// in both, or the rows below it drift from the painted text.
TextBlock formLine(const QString& text, const TextStyle& style, int lines = 1) {
    TextBlock block(text, style);
    block.setMaxLines(lines);
    return block;
}

} // namespace

EnvelopeFormColumn::EnvelopeFormColumn(EnvelopeFormViewModel& model) : _model(model) {
    TovikTextField::Settings title;
    title.label = Phrase(&AppLocalizations::envelopeTitleLabel);
    title.capsLabel = true;
    title.onSurface = true;
    title.onChanged = [this](const QString& text) { _model.setTitle(text); };
    _title = new TovikTextField(title, this);

    // Created before the number field because that field's settings take it as the trailing
    // widget. It starts empty and gets its text in refresh().
    _limit = new TextLabel(Phrase(QString()), designText().footnote,
                           [] { return designColors().palette().textSecondary; });
    TovikTextField::Settings number;
    number.label = Phrase(&AppLocalizations::envelopeNumberLabel);
    number.capsLabel = true;
    number.onSurface = true;
    number.trailing = _limit;
    // The field is looked up when the callback runs, not when it is made: _number is still null at
    // this point and is assigned just below.
    number.onChanged = [this](const QString& text) { edited(*_number, text, true); };
    _number = new TovikTextField(number, this);
    _number->input().setInputMethodHints(Qt::ImhDigitsOnly);

    TovikTextField::Settings total;
    total.label = Phrase(&AppLocalizations::envelopeTotalLabel);
    total.capsLabel = true;
    total.onSurface = true;
    total.onChanged = [this](const QString& text) { edited(*_total, text, false); };
    _total = new TovikTextField(total, this);
    _total->input().setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Leaving the total field is noticed through eventFilter(), which needs this registration.
    _total->input().installEventFilter(this);

    _split = new EnvelopeSplitControl(this);
    _split->setLucky(_model.lucky());
    // The split and the sender switch share choose(): the first argument is the sender setting,
    // the second the split, and nullopt is passed for the one the user did not touch.
    _split->setOnChoose([this](bool lucky) { _model.choose(std::nullopt, lucky); });

    _sender = new TovikSwitch(_model.includeSender(), this);
    _sender->setOnChanged([this](bool on) { _model.choose(on, std::nullopt); });
}

TovikTextField& EnvelopeFormColumn::title() const {
    return *_title;
}

TovikTextField& EnvelopeFormColumn::number() const {
    return *_number;
}

TovikTextField& EnvelopeFormColumn::total() const {
    return *_total;
}

TovikSwitch& EnvelopeFormColumn::sender() const {
    return *_sender;
}

// Empty when the model has no limit, which refresh() uses as the sign to hide the label.
QString EnvelopeFormColumn::limitText() const {
    const auto limit = _model.limit();
    return limit ? formTexts().envelopeMax(*limit) : QString();
}

// Brings the widgets in line with the model after a change. The number and total texts are not
// touched here; edited() and eventFilter() correct those.
void EnvelopeFormColumn::refresh() {
    const QString limit = limitText();
    _limit->setText(Phrase(limit));
    _limit->setVisible(!limit.isEmpty());
    if (_sender->value() != _model.includeSender()) {
        _sender->setValue(_model.includeSender());
    }
    _split->setLucky(_model.lucky());
    // All five inputs are locked while a send is under way, so the form cannot change under it.
    const bool editable = !_model.sending();
    for (QWidget* field :
         {static_cast<QWidget*>(_title.data()), static_cast<QWidget*>(_number.data()),
          static_cast<QWidget*>(_total.data()), static_cast<QWidget*>(_split.data()),
          static_cast<QWidget*>(_sender.data())}) {
        field->setEnabled(editable);
    }
    // The split choice adds or removes the note under the control, which moves the switch row and
    // everything below it, so the children are placed again and the height is announced anew.
    place();
    updateGeometry();
    update();
}

// The control reports the segment in its own coordinates; adding its position turns them into the
// column's.
QRectF EnvelopeFormColumn::segmentRect(bool lucky) const {
    return _split->segmentRect(lucky).translated(_split->pos());
}

EnvelopeSplitControl& EnvelopeFormColumn::split() const {
    return *_split;
}

// A repaint is enough: the layout uses the fixed kHeader, so no child moves when the header values
// change.
void EnvelopeFormColumn::setHeader(const EnvelopeFormHeader& header) {
    _header = header;
    update();
}

// Feeds the minimum in heightForWidth(); an unchanged height asks for no new layout.
void EnvelopeFormColumn::setViewHeight(double height) {
    if (height != _viewHeight) {
        _viewHeight = height;
        updateGeometry();
    }
}

// The fields are real widgets and would still show when paintEvent() stops after the big title, so
// they are hidden separately.
void EnvelopeFormColumn::setFlying(bool flying) {
    if (flying == _flying) {
        return;
    }
    _flying = flying;
    for (QWidget* field :
         {static_cast<QWidget*>(_title.data()), static_cast<QWidget*>(_number.data()),
          static_cast<QWidget*>(_total.data()), static_cast<QWidget*>(_split.data()),
          static_cast<QWidget*>(_sender.data())}) {
        field->setVisible(!flying);
    }
    update();
}

double EnvelopeFormColumn::naturalHeight() const {
    return contentHeight(width());
}

int EnvelopeFormColumn::heightForWidth(int width) const {
    // With a view 600 high the column is at least kHeader + 600, which leaves exactly kHeader to
    // scroll even when the fields are short. Rounding up keeps a fraction of a pixel from cutting
    // off the last line.
    return static_cast<int>(std::ceil(std::max(contentHeight(width), kHeader + _viewHeight)));
}

QSize EnvelopeFormColumn::sizeHint() const {
    return {static_cast<int>(kMaxWidth), heightForWidth(static_cast<int>(kMaxWidth))};
}

// When the total field loses focus the model is told first, as it may change its text in
// totalLeft(); the field then takes over the result if it differs. The event is passed on so the
// input still handles its own focus loss.
bool EnvelopeFormColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &_total->input() && event->type() == QEvent::FocusOut) {
        _model.totalLeft();
        if (_total->text() != _model.total()) {
            _total->setText(_model.total());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EnvelopeFormColumn::resizeEvent(QResizeEvent*) {
    place();
}

void EnvelopeFormColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    const EnvelopeLooks looks = EnvelopeLooks::current();
    const AppLocalizations& texts = formTexts();
    const DesignText& text = designText();
    // The big title on the envelope's colour: it scrolls away more slowly than the sheet and
    // fades as it goes, and stays while the card flies.
    if (_header.titleOpacity > 0) {
        TextBlock big = formLine(texts.redEnvelope(), text.envelopeFormTitle);
        big.setAlignment(Qt::AlignHCenter);
        // Saved and restored so that the title's opacity does not carry over to the sheet and
        // texts painted afterwards.
        painter.save();
        painter.setOpacity(_header.titleOpacity);
        big.paint(
            painter,
            QRectF(0, EnvelopeFormHeader::kTitleTop + _header.titleDrop, width(), big.lineHeight()),
            looks.sealed.titleText);
        painter.restore();
    }
    if (_flying) {
        return;
    }
    // The sheet, its top corners straightening as the header collapses.
    const double radius = _header.sheetRadius;
    QPainterPath sheet;
    // Winding: the rounded top and the square body overlap, and an odd-even union would
    // leave the overlap (everything below the corners) unpainted.
    sheet.setFillRule(Qt::WindingFill);
    const QRectF sheetRect(0, kHeader, width(), height() - kHeader);
    sheet.addRoundedRect(sheetRect, radius, radius);
    // This square body starts one radius below the sheet's top and covers the rounded bottom
    // corners, so only the top two stay round.
    sheet.addRect(sheetRect.adjusted(0, radius, 0, 0));
    painter.fillPath(sheet.simplified(), colors.surface);
    // The split.
    const double inner = width() - 2 * kFormInset;
    TextBlock splitLabel = formLine(texts.envelopeSplitLabel(), text.capsLabel);
    splitLabel.paint(painter, QRectF(kFormInset, splitTop(), inner, splitLabel.lineHeight()),
                     colors.textSecondary);
    if (_model.lucky()) {
        TextBlock note = formLine(texts.envelopeLuckyNote(), text.footnote, 3);
        note.paint(painter,
                   QRectF(kFormInset, splitControlTop() + EnvelopeSplitControl::kHeight + 8, inner,
                          note.sizeFor(inner).height()),
                   colors.textSecondary);
    }
    // The sender's switch row and the closing note.
    const double row = switchTop();
    painter.fillRect(QRectF(kFormInset, row, inner, 1), colors.divider);
    TextBlock allow = formLine(texts.envelopeAllowSender(), text.envelopeOptionStrong, 2);
    const double allowWidth = inner - TovikSwitch::kTrackWidth - 12;
    allow.paint(painter,
                QRectF(kFormInset, row + 16 + (TovikSwitch::kTrackHeight - allow.lineHeight()) / 2,
                       allowWidth, allow.sizeFor(allowWidth).height()),
                colors.textPrimary);
    TextBlock closing = formLine(texts.envelopeClosingNote(), text.footnote, 3);
    closing.paint(painter, QRectF(kFormInset, noteTop(), inner, closing.sizeFor(inner).height()),
                  colors.textSecondary);
}

void EnvelopeFormColumn::mousePressEvent(QMouseEvent* event) {
    // A tap beside the fields takes the keyboard away from them.
    if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    event->accept();
}

// Hands the typed text to the model, then reads back what the model kept and corrects the field if
// the two differ.
void EnvelopeFormColumn::edited(TovikTextField& field, const QString& text, bool number) {
    if (number) {
        _model.setNumber(text);
    } else {
        _model.setTotal(text);
    }
    // A refused edit leaves the previous text.
    const QString kept = number ? _model.number() : _model.total();
    if (text != kept) {
        // Read before setText(), since replacing a line edit's text moves its cursor. One step
        // back undoes a single refused character: with "12" kept and "1x2" typed, the cursor goes
        // from 2 to 1, between the digits again.
        const int cursor = std::max(0, static_cast<int>(field.input().cursorPosition()) - 1);
        field.setText(kept);
        field.input().setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
    }
}

// The width is cut to whole pixels just as place() cuts it, so the height is measured for the
// width the field really gets.
double EnvelopeFormColumn::fieldHeight(const TovikTextField& field, double width) const {
    return field.heightForWidth(static_cast<int>(width));
}

double EnvelopeFormColumn::inner() const {
    // Never below 1, so a column that has no width yet still measures its texts against a positive
    // width.
    return std::max(1.0, width() - 2 * kFormInset);
}

double EnvelopeFormColumn::half() const {
    // Two equal fields with a gap of 12: a width of 480 gives 448 inside the insets and 218 for
    // each field. The total then starts at 246 and ends at 464, the right inset.
    return (inner() - 12) / 2;
}

double EnvelopeFormColumn::fieldsTop() const {
    return kHeader + kFormInset;
}

double EnvelopeFormColumn::rowTop() const {
    return fieldsTop() + fieldHeight(*_title, inner()) + kFormGap;
}

double EnvelopeFormColumn::splitTop() const {
    // The taller of the two fields sets the row's height, so the split label clears both.
    return rowTop() + std::max(fieldHeight(*_number, half()), fieldHeight(*_total, half())) +
           kFormGap;
}

double EnvelopeFormColumn::splitControlTop() const {
    return splitTop() + designText().capsLabel.lineHeight() + 8;
}

double EnvelopeFormColumn::switchTop() const {
    double top = splitControlTop() + EnvelopeSplitControl::kHeight;
    // The note exists only for the lucky split. Its gap of 8, style and three-line limit match
    // those in paintEvent().
    if (_model.lucky()) {
        top += 8 + formLine(formTexts().envelopeLuckyNote(), designText().footnote, 3)
                       .sizeFor(inner())
                       .height();
    }
    return top + kFormGap;
}

double EnvelopeFormColumn::noteTop() const {
    return switchTop() + 16 + TovikSwitch::kTrackHeight + kFormGap;
}

double EnvelopeFormColumn::contentHeight(double width) const {
    const double innerWidth = std::max(1.0, width - 2 * kFormInset);
    return noteTop() +
           formLine(formTexts().envelopeClosingNote(), designText().footnote, 3)
               .sizeFor(innerWidth)
               .height() +
           kFormInset;
}

// Needs to run whenever the width or a height above a child changes; resizeEvent() and refresh()
// call it.
void EnvelopeFormColumn::place() {
    _title->setGeometry(static_cast<int>(kFormInset), static_cast<int>(fieldsTop()),
                        static_cast<int>(inner()), static_cast<int>(fieldHeight(*_title, inner())));
    _number->setGeometry(static_cast<int>(kFormInset), static_cast<int>(rowTop()),
                         static_cast<int>(half()), static_cast<int>(fieldHeight(*_number, half())));
    _total->setGeometry(static_cast<int>(kFormInset + half() + 12), static_cast<int>(rowTop()),
                        static_cast<int>(half()), static_cast<int>(fieldHeight(*_total, half())));
    const QSize split = _split->sizeHint();
    _split->setGeometry(static_cast<int>(kFormInset), static_cast<int>(splitControlTop()),
                        split.width(), split.height());
    // Placed from the right edge, 16 below the divider that paintEvent() draws at switchTop().
    _sender->setGeometry(static_cast<int>(width() - kFormInset - TovikSwitch::kTrackWidth),
                         static_cast<int>(switchTop() + 16),
                         static_cast<int>(TovikSwitch::kTrackWidth),
                         static_cast<int>(TovikSwitch::kTrackHeight));
}

} // namespace tovik
