#include "app/pages/envelopes/envelope_form_page.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/envelope_texts.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/ui/lifetime.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

constexpr double kFormBar = 60;
constexpr double kFormEmblemTop = 66 - kFormBar;
constexpr double kFormEmblemWidth = 84;
constexpr double kFormHeader = 190;
constexpr double kFormInset = 16;
constexpr double kFormGap = 16;
constexpr double kFormSplitHeight = 44;
constexpr double kFormSheetRadius = 24;
constexpr double kFormWindowShare = 0.8;

EnvelopeTexts formTexts() {
    return EnvelopeTexts(currentLanguage().texts());
}

Phrase formPhrase(QString (EnvelopeTexts::*text)() const) {
    return Phrase(
        Phrase::Compose([text](const AppLocalizations& t) { return (EnvelopeTexts(t).*text)(); }));
}

TextBlock formLine(const QString& text, const TextStyle& style, int lines = 1) {
    TextBlock block(text, style);
    block.setMaxLines(lines);
    return block;
}

} // namespace

// The scrolling part of the form: the emblem and the big title, then the fields on the sheet.
class EnvelopeFormColumn final : public QWidget {
public:
    EnvelopeFormColumn(EnvelopeFormViewModel& model) : _model(model) {
        TovikTextField::Settings title;
        title.label = formPhrase(&EnvelopeTexts::titleLabel);
        title.capsLabel = true;
        title.onSurface = true;
        title.onChanged = [this](const QString& text) { _model.setTitle(text); };
        _title = new TovikTextField(title, this);

        _limit = new TextLabel(Phrase(QString()), designText().footnote,
                               [] { return designColors().palette().textSecondary; });
        TovikTextField::Settings number;
        number.label = formPhrase(&EnvelopeTexts::numberLabel);
        number.capsLabel = true;
        number.onSurface = true;
        number.trailing = _limit;
        number.onChanged = [this](const QString& text) { edited(*_number, text, true); };
        _number = new TovikTextField(number, this);
        _number->input().setInputMethodHints(Qt::ImhDigitsOnly);

        TovikTextField::Settings total;
        total.label = formPhrase(&EnvelopeTexts::totalLabel);
        total.capsLabel = true;
        total.onSurface = true;
        total.onChanged = [this](const QString& text) { edited(*_total, text, false); };
        _total = new TovikTextField(total, this);
        _total->input().setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        _total->input().installEventFilter(this);

        _sender = new TovikSwitch(_model.includeSender(), this);
        _sender->setOnChanged([this](bool on) { _model.choose(on, std::nullopt); });
    }

    TovikTextField& title() const { return *_title; }
    TovikTextField& number() const { return *_number; }
    TovikTextField& total() const { return *_total; }
    TovikSwitch& sender() const { return *_sender; }
    QString limitText() const {
        const auto limit = _model.limit();
        return limit ? formTexts().max(*limit) : QString();
    }

    void refresh() {
        const QString limit = limitText();
        _limit->setText(Phrase(limit));
        _limit->setVisible(!limit.isEmpty());
        if (_sender->value() != _model.includeSender()) {
            _sender->setValue(_model.includeSender());
        }
        const bool editable = !_model.sending();
        for (QWidget* field :
             {static_cast<QWidget*>(_title.data()), static_cast<QWidget*>(_number.data()),
              static_cast<QWidget*>(_total.data()), static_cast<QWidget*>(_sender.data())}) {
            field->setEnabled(editable);
        }
        place();
        updateGeometry();
        update();
    }

    QRectF segmentRect(bool lucky) const {
        const double top = splitTop() + designText().capsLabel.lineHeight() + 8;
        const TextStyle& style = designText().envelopeOptionStrong;
        const EnvelopeTexts texts = formTexts();
        const double equalWidth = formLine(texts.split(false), style).maxIntrinsicWidth() + 32 + 1;
        const double luckyWidth = formLine(texts.split(true), style).maxIntrinsicWidth() + 32 + 1;
        const double height = kFormSplitHeight - 8;
        return lucky ? QRectF(kFormInset + 4 + equalWidth + 4, top + 4, luckyWidth, height)
                     : QRectF(kFormInset + 4, top + 4, equalWidth, height);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return static_cast<int>(std::ceil(contentHeight(width)));
    }
    QSize sizeHint() const override {
        return {static_cast<int>(EnvelopeFormScreen::kMaxWidth),
                heightForWidth(static_cast<int>(EnvelopeFormScreen::kMaxWidth))};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &_total->input() && event->type() == QEvent::FocusOut) {
            _model.totalLeft();
            if (_total->text() != _model.total()) {
                _total->setText(_model.total());
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& colors = designColors().palette();
        const EnvelopeLooks looks = EnvelopeLooks::current();
        const EnvelopeTexts texts = formTexts();
        const DesignText& text = designText();
        // The emblem and the big title on the envelope's colour.
        const double emblemHeight = kFormEmblemWidth / (178.0 / 250.0);
        paintEnvelopeEmblem(painter,
                            QRectF((width() - kFormEmblemWidth) / 2, kFormEmblemTop,
                                   kFormEmblemWidth, emblemHeight),
                            looks.emblem);
        TextBlock big = formLine(texts.redEnvelope(), text.envelopeFormTitle);
        big.setAlignment(Qt::AlignHCenter);
        big.paint(painter, QRectF(0, kFormEmblemTop + emblemHeight + 6, width(), big.lineHeight()),
                  looks.sealed.titleText);
        // The sheet.
        QPainterPath sheet;
        const QRectF sheetRect(0, kFormHeader, width(), height() - kFormHeader);
        sheet.addRoundedRect(sheetRect, kFormSheetRadius, kFormSheetRadius);
        sheet.addRect(sheetRect.adjusted(0, kFormSheetRadius, 0, 0));
        painter.fillPath(sheet.simplified(), colors.surface);
        // The split.
        const double inner = width() - 2 * kFormInset;
        TextBlock splitLabel = formLine(texts.splitLabel(), text.capsLabel);
        splitLabel.paint(painter, QRectF(kFormInset, splitTop(), inner, splitLabel.lineHeight()),
                         colors.textSecondary);
        const QRectF equal = segmentRect(false);
        const QRectF lucky = segmentRect(true);
        QPainterPath track;
        track.addRoundedRect(equal.united(lucky).adjusted(-4, -4, 4, 4), 8, 8);
        painter.fillPath(track, colors.fill);
        for (const bool value : {false, true}) {
            const QRectF segment = value ? lucky : equal;
            const bool selected = _model.lucky() == value;
            if (selected) {
                QPainterPath fill;
                fill.addRoundedRect(segment, 8, 8);
                painter.fillPath(fill, colors.segmentFill);
            }
            TextBlock label = formLine(texts.split(value),
                                       selected ? text.envelopeOptionStrong : text.envelopeOption);
            label.setAlignment(Qt::AlignHCenter);
            label.paint(painter,
                        QRectF(segment.left(), segment.center().y() - label.lineHeight() / 2,
                               segment.width(), label.lineHeight()),
                        selected ? colors.segmentText : colors.textSecondary);
        }
        if (_model.lucky()) {
            TextBlock note = formLine(texts.luckyNote(), text.footnote, 3);
            note.paint(
                painter,
                QRectF(kFormInset, lucky.bottom() + 4 + 8, inner, note.sizeFor(inner).height()),
                colors.textSecondary);
        }
        // The sender's switch row and the closing note.
        const double row = switchTop();
        painter.fillRect(QRectF(kFormInset, row, inner, 1), colors.divider);
        TextBlock allow = formLine(texts.allowSender(), text.envelopeOptionStrong, 2);
        const double allowWidth = inner - TovikSwitch::kTrackWidth - 12;
        allow.paint(painter,
                    QRectF(kFormInset,
                           row + 16 + (TovikSwitch::kTrackHeight - allow.lineHeight()) / 2,
                           allowWidth, allow.sizeFor(allowWidth).height()),
                    colors.textPrimary);
        TextBlock closing = formLine(texts.closingNote(), text.footnote, 3);
        closing.paint(painter,
                      QRectF(kFormInset, noteTop(), inner, closing.sizeFor(inner).height()),
                      colors.textSecondary);
    }

    void mousePressEvent(QMouseEvent* event) override {
        _pressed.reset();
        for (const bool value : {false, true}) {
            if (segmentRect(value).contains(event->position())) {
                _pressed = value;
            }
        }
        // A tap beside the fields takes the keyboard away from them.
        if (QWidget* focused = focusWidget()) {
            focused->clearFocus();
        }
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto pressed = std::exchange(_pressed, std::nullopt);
        if (pressed && segmentRect(*pressed).contains(event->position()) && !_model.sending() &&
            _model.lucky() != *pressed) {
            _model.choose(std::nullopt, *pressed);
        }
    }

private:
    void edited(TovikTextField& field, const QString& text, bool number) {
        if (number) {
            _model.setNumber(text);
        } else {
            _model.setTotal(text);
        }
        // A refused edit leaves the previous text.
        const QString kept = number ? _model.number() : _model.total();
        if (text != kept) {
            const int cursor = std::max(0, static_cast<int>(field.input().cursorPosition()) - 1);
            field.setText(kept);
            field.input().setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
        }
    }

    double fieldHeight(const TovikTextField& field, double width) const {
        return field.heightForWidth(static_cast<int>(width));
    }
    double inner() const { return std::max(1.0, width() - 2 * kFormInset); }
    double half() const { return (inner() - 12) / 2; }
    double fieldsTop() const { return kFormHeader + kFormInset; }
    double rowTop() const { return fieldsTop() + fieldHeight(*_title, inner()) + kFormGap; }
    double splitTop() const {
        return rowTop() + std::max(fieldHeight(*_number, half()), fieldHeight(*_total, half())) +
               kFormGap;
    }
    double switchTop() const {
        double top = splitTop() + designText().capsLabel.lineHeight() + 8 + kFormSplitHeight;
        if (_model.lucky()) {
            top += 8 + formLine(formTexts().luckyNote(), designText().footnote, 3)
                           .sizeFor(inner())
                           .height();
        }
        return top + kFormGap;
    }
    double noteTop() const { return switchTop() + 16 + TovikSwitch::kTrackHeight + kFormGap; }
    double contentHeight(double width) const {
        const double innerWidth = std::max(1.0, width - 2 * kFormInset);
        return noteTop() +
               formLine(formTexts().closingNote(), designText().footnote, 3)
                   .sizeFor(innerWidth)
                   .height() +
               kFormInset;
    }

    void place() {
        _title->setGeometry(static_cast<int>(kFormInset), static_cast<int>(fieldsTop()),
                            static_cast<int>(inner()),
                            static_cast<int>(fieldHeight(*_title, inner())));
        _number->setGeometry(static_cast<int>(kFormInset), static_cast<int>(rowTop()),
                             static_cast<int>(half()),
                             static_cast<int>(fieldHeight(*_number, half())));
        _total->setGeometry(static_cast<int>(kFormInset + half() + 12), static_cast<int>(rowTop()),
                            static_cast<int>(half()),
                            static_cast<int>(fieldHeight(*_total, half())));
        _sender->setGeometry(static_cast<int>(width() - kFormInset - TovikSwitch::kTrackWidth),
                             static_cast<int>(switchTop() + 16),
                             static_cast<int>(TovikSwitch::kTrackWidth),
                             static_cast<int>(TovikSwitch::kTrackHeight));
    }

    EnvelopeFormViewModel& _model;
    QPointer<TovikTextField> _title;
    QPointer<TovikTextField> _number;
    QPointer<TovikTextField> _total;
    QPointer<TextLabel> _limit;
    QPointer<TovikSwitch> _sender;
    std::optional<bool> _pressed;
};

// ---- the view

EnvelopeFormView::EnvelopeFormView(EnvelopeFormViewModel& model, std::function<void()> onClose,
                                   QWidget* parent)
    : QWidget(parent), _model(model) {
    setObjectName(QStringLiteral("EnvelopeFormView"));
    _column = new EnvelopeFormColumn(model);
    PageScrollBody::Settings scrolling;
    scrolling.maxWidth = static_cast<int>(EnvelopeFormScreen::kMaxWidth);
    scrolling.belowHeader = false;
    _scroll = new PageScrollBody(_column, scrolling, this);
    auto* close = new CircleIconButton(DesignIcons::close, formPhrase(&EnvelopeTexts::close), this);
    close->setCircleFill(CircleIconButtonFill::link);
    close->setOnTap(std::move(onClose));
    _close = close;
    _send = new EnvelopeButton(formPhrase(&EnvelopeTexts::send), this);
    _send->setOnTap([this] { _model.send(); });
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

EnvelopeFormView::~EnvelopeFormView() = default;

TovikTextField& EnvelopeFormView::titleField() const {
    return _column->title();
}
TovikTextField& EnvelopeFormView::numberField() const {
    return _column->number();
}
TovikTextField& EnvelopeFormView::totalField() const {
    return _column->total();
}
EnvelopeButton& EnvelopeFormView::sendButton() const {
    return *_send;
}
TovikSwitch& EnvelopeFormView::senderSwitch() const {
    return _column->sender();
}

QRectF EnvelopeFormView::segmentRect(bool lucky) const {
    return _column->segmentRect(lucky).translated(QPointF(_column->mapTo(this, QPoint(0, 0))));
}

QString EnvelopeFormView::limitText() const {
    return _column->limitText();
}

void EnvelopeFormView::refresh() {
    _column->refresh();
    _send->setEnabled(_model.valid() || _model.sending());
    _send->setBusy(_model.sending());
    update();
}

QSize EnvelopeFormView::sizeHint() const {
    double h = 640;
    if (const QWidget* shownIn = window(); shownIn && shownIn != this) {
        h = kFormWindowShare * shownIn->height();
    }
    return {static_cast<int>(EnvelopeFormScreen::kMaxWidth), static_cast<int>(h)};
}

void EnvelopeFormView::resizeEvent(QResizeEvent*) {
    _close->setGeometry(8, static_cast<int>((kFormBar - 44) / 2), 44, 44);
    const QSize button = _send->sizeHint();
    const int barHeight = 12 + button.height() + 12;
    _send->setGeometry(20, height() - barHeight + 12, width() - 40, button.height());
    _scroll->setGeometry(0, static_cast<int>(kFormBar), width(),
                         std::max(0, height() - static_cast<int>(kFormBar) - barHeight));
}

void EnvelopeFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), EnvelopeLooks::current().sealed.face);
    const int barTop = _send->geometry().top() - 12;
    painter.fillRect(QRect(0, barTop, width(), height() - barTop), colors.surface);
    painter.fillRect(QRect(0, barTop, width(), 1), colors.divider);
}

// ---- the screen

EnvelopeFormScreen::EnvelopeFormScreen(std::shared_ptr<EnvelopeSession> session, QString dialogId,
                                       std::int64_t gid, EnvelopeFormViewModel::Land land)
    : _model(std::move(session), std::move(dialogId), gid, std::move(land)) {}

EnvelopeFormScreen::~EnvelopeFormScreen() = default;

EnvelopeFormView* EnvelopeFormScreen::view() const {
    return _view;
}

void EnvelopeFormScreen::onPush() {
    _listening = vexo::subscribe(_model, [this] {
        if (_view) {
            _view->refresh();
        }
    });
    _model.failed = [this](RpcFailure failure) {
        if (toast) {
            toast(failure == RpcFailure::other ? formTexts().somethingWentWrong()
                                               : rpcErrorText(l10n(), failure));
        }
    };
    _model.finished = [this] {
        if (!popped()) {
            pop();
        }
    };
    _model.start();
}

void EnvelopeFormScreen::onDetach() {
    _model.close();
    if (_listening) {
        std::exchange(_listening, nullptr)();
    }
    vexo::Screen::onDetach();
}

void EnvelopeFormScreen::closeUnlessSending() {
    if (!_model.sending() && !popped()) {
        pop();
    }
}

bool EnvelopeFormScreen::handleBack() {
    closeUnlessSending();
    return true;
}

QWidget* EnvelopeFormScreen::buildPresenter(QWidget* parent) {
    _view = new EnvelopeFormView(_model, [this] { closeUnlessSending(); });
    auto* dialog =
        new ModalDialog([this] { closeUnlessSending(); }, _view, kMaxWidth, std::nullopt, parent);
    dialog->setInitialFocus(&_view->titleField().input());
    return dialog;
}

vexo::TransitionFrame EnvelopeFormScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogFade(slot);
}

std::chrono::milliseconds EnvelopeFormScreen::transitionDuration() const {
    return dialogFadeDuration();
}

} // namespace tovik
