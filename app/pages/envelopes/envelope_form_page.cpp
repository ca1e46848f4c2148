#include "app/pages/envelopes/envelope_form_page.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_form_rules.h"
#include "app/models/envelopes/envelope_geometry.h"
#include "app/models/envelopes/envelope_sending.h"
#include "app/pages/envelopes/envelope_button.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/settings_rows.h"
#include "app/widgets/text_block.h"
#include "app/widgets/text_field.h"
#include "app/widgets/text_label.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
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

const AppLocalizations& formTexts() {
    return currentLanguage().texts();
}

TextBlock formLine(const QString& text, const TextStyle& style, int lines = 1) {
    TextBlock block(text, style);
    block.setMaxLines(lines);
    return block;
}

// A box with its own radii at the top corners and at the bottom ones.
QPainterPath roundedBox(const QSizeF& size, double top, double bottom) {
    const double w = size.width();
    const double h = size.height();
    top = std::min({top, w / 2, h / 2});
    bottom = std::min({bottom, w / 2, h / 2});
    QPainterPath path;
    path.moveTo(0, top);
    path.arcTo(QRectF(0, 0, 2 * top, 2 * top), 180, -90);
    path.lineTo(w - top, 0);
    path.arcTo(QRectF(w - 2 * top, 0, 2 * top, 2 * top), 90, -90);
    path.lineTo(w, h - bottom);
    path.arcTo(QRectF(w - 2 * bottom, h - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(bottom, h);
    path.arcTo(QRectF(0, h - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

// The paper stays on the dialog it was taken from: its square bottom corners, where it starts
// as the form's sheet, would otherwise stand out past the dialog's rounded ones. Cut only when
// it reaches into a corner.
QPainterPath keptOnSheet(const QPainterPath& paper, const QRectF& dialog) {
    const double r = radius::panel;
    const QRectF bounds = paper.boundingRect();
    const bool clearAcross =
        bounds.left() >= dialog.left() + r && bounds.right() <= dialog.right() - r;
    const bool clearDown =
        bounds.top() >= dialog.top() + r && bounds.bottom() <= dialog.bottom() - r;
    if (clearAcross || clearDown) {
        return paper;
    }
    QPainterPath outline;
    outline.addRoundedRect(dialog, r, r);
    return paper.intersected(outline);
}

// The presenter of the form: the dialog, and the sending flight over the whole screen area.
class EnvelopeFormLayer final : public QWidget {
public:
    EnvelopeFormLayer(QWidget* dialog, QWidget* flight, QWidget* parent)
        : QWidget(parent), _dialog(dialog), _flight(flight) {
        _dialog->setParent(this);
        _flight->setParent(this);
        _flight->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        _dialog->setGeometry(rect());
        _flight->setGeometry(rect());
    }

private:
    QPointer<QWidget> _dialog;
    QPointer<QWidget> _flight;
};

} // namespace

// The sending flight: the card, its stamp and the paper at the screen's flight time, over the
// whole screen area. The new bubble is looked up on every frame, so the card lands where the
// bubble is even when the chat moves it.
class EnvelopeSendingLayer final : public QWidget {
public:
    EnvelopeSendingLayer(EnvelopeFormScreen& screen) : _screen(screen) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // How much of the flight shows (a missed landing fades it out).
    void setOpacity(double opacity) {
        if (opacity != _opacity) {
            _opacity = opacity;
            update();
        }
    }

    // Once the form only fades out under the card, a picture of it, taken once, stands in for
    // it: the fade is then one copy per frame instead of drawing the whole dialog again.
    void fadeForm(QPixmap picture, QPoint at) {
        _form = std::move(picture);
        _formAt = at;
        update();
    }
    void setFormOpacity(double opacity) {
        if (opacity != _formOpacity) {
            _formOpacity = opacity;
            update();
        }
    }
    void dropForm() {
        _form = QPixmap();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto t = _screen.flightTime();
        EnvelopeFormView* view = _screen.view();
        if (!t || !view || _opacity <= 0) {
            return;
        }
        QPainter painter(this);
        if (!_form.isNull() && _formOpacity > 0) {
            painter.setOpacity(_formOpacity);
            painter.drawPixmap(_formAt, _form);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(_opacity);
        const EnvelopeFormViewModel& model = _screen.model();
        const QRectF stage(mapFromGlobal(view->mapToGlobal(QPointF(0, 0))), QSizeF(view->size()));
        std::optional<QRectF> bubble;
        if (model.landed() && !model.landingMissed()) {
            if (const auto shown = envelopeFlights().bubbleRect(*model.landed())) {
                bubble = QRectF(mapFromGlobal(shown->topLeft()), shown->size());
            }
        }
        const QSizeF bubbleSize = bubble ? bubble->size() : layout::envelopeBubbleSize(1.0);
        const EnvelopeSendingPose pose = envelopeSendingAt(*t, stage, bubbleSize, bubble);
        const EnvelopeLooks looks = EnvelopeLooks::current();
        const QTransform base = painter.transform();

        const auto paintPaper = [&](QPainter& on) {
            on.save();
            const QSizeF size = pose.paperSize;
            QTransform placed;
            placed.translate(pose.paperAt.x(), pose.paperAt.y());
            placed.scale(pose.paperScale, pose.paperScale);
            const QTransform lean =
                envelopeLean(QPointF(size.width() / 2, size.height() / 2), pose.paperLean, 900);
            const QTransform toLayer = lean * placed;
            const QPainterPath paper = roundedBox(size, 24, pose.paperBottomRadius);
            on.setTransform(base);
            if (pose.paperShadow > 0) {
                QColor shadow = QColor::fromRgba(0x731E0006);
                shadow.setAlphaF(static_cast<float>(shadow.alphaF() * pose.paperShadow * 0.5));
                on.fillPath(keptOnSheet(toLayer.map(paper.translated(0, 12)), stage), shadow);
            }
            on.fillPath(keptOnSheet(toLayer.map(paper), stage), designColors().palette().surface);
            on.restore();
        };

        // The card at width 178, placed, turned, leaned and squashed.
        const QRectF card = pose.card;
        const double w = EnvelopeShape::kDesignWidth;
        const double h = w * card.height() / std::max(1.0, card.width());
        QTransform placed;
        placed.translate(card.left(), card.top());
        placed.scale(card.width() / w, card.width() / w);
        placed.translate(w / 2, h / 2);
        placed.rotate(pose.rotation);
        const double q = pose.squash;
        const QTransform inner =
            QTransform::fromTranslate(-w / 2, -h) * QTransform::fromScale(1 + 0.6 * q, 1 - q) *
            QTransform::fromTranslate(0, h / 2) * envelopeLean(QPointF(0, 0), pose.lean, 900);
        EnvelopeCardParts parts;
        parts.look = EnvelopeLook::lerp(looks.emblem, looks.sealed, pose.look);
        parts.turn = pose.turn;
        parts.seal = [&](QPainter& on, const QRectF& box) {
            on.save();
            on.translate(box.center());
            const QRectF square(-box.width() / 2, -box.height() / 2, box.width(), box.height());
            if (pose.ringOpacity > 0) {
                on.save();
                on.scale(pose.ringScale, pose.ringScale);
                on.setOpacity(on.opacity() * pose.ringOpacity);
                on.setPen(QPen(looks.sealed.detailText, 2 / pose.ringScale));
                on.setBrush(Qt::NoBrush);
                on.drawEllipse(square);
                on.restore();
            }
            if (pose.stampOpacity > 0) {
                on.rotate(pose.stampRotation);
                on.scale(pose.stampScale, pose.stampScale);
                on.setOpacity(on.opacity() * pose.stampOpacity);
                EnvelopeStamp{parts.look, QStringLiteral("福"), std::nullopt, 1}.paint(on, square);
            }
            on.restore();
        };
        std::optional<Envelope> envelope;
        if (model.created()) {
            // Seen by its sender, who is its owner.
            envelope =
                Envelope::of(*model.created(), vexo::clock().now(), model.created()->ownerUid());
        }
        if (envelope && pose.captionOpacity > 0) {
            _caption.setText(envelopeCaptionOf(envelope, formTexts()));
            parts.child = [&](QPainter& on, const QRectF& box) {
                on.save();
                on.setOpacity(on.opacity() * pose.captionOpacity);
                _caption.paint(on, box, parts.look);
                on.restore();
            };
        }
        if (pose.paperShown && pose.paperInside) {
            parts.letter = paintPaper;
        }
        painter.setTransform(inner * placed * base);
        paintEnvelopeCard(painter, QRectF(0, 0, w, h), parts);
        painter.setTransform(base);
        if (pose.paperShown && !pose.paperInside) {
            paintPaper(painter);
        }
    }

private:
    EnvelopeFormScreen& _screen;
    double _opacity = 1;
    QPixmap _form;
    QPoint _formAt;
    double _formOpacity = 1;
    mutable EnvelopeCaption _caption;
};

// The scrolling part of the form: the emblem and the big title, then the fields on the sheet.
class EnvelopeFormColumn final : public QWidget {
public:
    EnvelopeFormColumn(EnvelopeFormViewModel& model) : _model(model) {
        TovikTextField::Settings title;
        title.label = Phrase(&AppLocalizations::envelopeTitleLabel);
        title.capsLabel = true;
        title.onSurface = true;
        title.onChanged = [this](const QString& text) { _model.setTitle(text); };
        _title = new TovikTextField(title, this);

        _limit = new TextLabel(Phrase(QString()), designText().footnote,
                               [] { return designColors().palette().textSecondary; });
        TovikTextField::Settings number;
        number.label = Phrase(&AppLocalizations::envelopeNumberLabel);
        number.capsLabel = true;
        number.onSurface = true;
        number.trailing = _limit;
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
        return limit ? formTexts().envelopeMax(*limit) : QString();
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
        const AppLocalizations& texts = formTexts();
        const double equalWidth =
            formLine(texts.envelopeSplit(false), style).maxIntrinsicWidth() + 32 + 1;
        const double luckyWidth =
            formLine(texts.envelopeSplit(true), style).maxIntrinsicWidth() + 32 + 1;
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
        const AppLocalizations& texts = formTexts();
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
        // Winding: the rounded top and the square body overlap, and an odd-even union would
        // leave the overlap (everything below the corners) unpainted.
        sheet.setFillRule(Qt::WindingFill);
        const QRectF sheetRect(0, kFormHeader, width(), height() - kFormHeader);
        sheet.addRoundedRect(sheetRect, kFormSheetRadius, kFormSheetRadius);
        sheet.addRect(sheetRect.adjusted(0, kFormSheetRadius, 0, 0));
        painter.fillPath(sheet.simplified(), colors.surface);
        // The split.
        const double inner = width() - 2 * kFormInset;
        TextBlock splitLabel = formLine(texts.envelopeSplitLabel(), text.capsLabel);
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
            TextBlock label = formLine(texts.envelopeSplit(value),
                                       selected ? text.envelopeOptionStrong : text.envelopeOption);
            label.setAlignment(Qt::AlignHCenter);
            label.paint(painter,
                        QRectF(segment.left(), segment.center().y() - label.lineHeight() / 2,
                               segment.width(), label.lineHeight()),
                        selected ? colors.segmentText : colors.textSecondary);
        }
        if (_model.lucky()) {
            TextBlock note = formLine(texts.envelopeLuckyNote(), text.footnote, 3);
            note.paint(
                painter,
                QRectF(kFormInset, lucky.bottom() + 4 + 8, inner, note.sizeFor(inner).height()),
                colors.textSecondary);
        }
        // The sender's switch row and the closing note.
        const double row = switchTop();
        painter.fillRect(QRectF(kFormInset, row, inner, 1), colors.divider);
        TextBlock allow = formLine(texts.envelopeAllowSender(), text.envelopeOptionStrong, 2);
        const double allowWidth = inner - TovikSwitch::kTrackWidth - 12;
        allow.paint(painter,
                    QRectF(kFormInset,
                           row + 16 + (TovikSwitch::kTrackHeight - allow.lineHeight()) / 2,
                           allowWidth, allow.sizeFor(allowWidth).height()),
                    colors.textPrimary);
        TextBlock closing = formLine(texts.envelopeClosingNote(), text.footnote, 3);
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
            top += 8 + formLine(formTexts().envelopeLuckyNote(), designText().footnote, 3)
                           .sizeFor(inner())
                           .height();
        }
        return top + kFormGap;
    }
    double noteTop() const { return switchTop() + 16 + TovikSwitch::kTrackHeight + kFormGap; }
    double contentHeight(double width) const {
        const double innerWidth = std::max(1.0, width - 2 * kFormInset);
        return noteTop() +
               formLine(formTexts().envelopeClosingNote(), designText().footnote, 3)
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
    // The header stands on the form's own colour, painted behind the scroll view.
    _scroll->setAutoFillBackground(false);
    vexo::disposeBy(vexo::subscribe(_scroll->position(), [this] { update(); }),
                    vexo::lifetimeOf(*this));
    auto* close = new CircleIconButton(DesignIcons::close, Phrase(&AppLocalizations::close), this);
    close->setCircleFill(CircleIconButtonFill::link);
    close->setIconColor([] { return EnvelopeLooks::current().sealed.titleText; });
    close->setFill(fills::inverse); // the hover tint would hide the light glyph on the red
    close->setOnTap(std::move(onClose));
    _close = close;
    _send = new EnvelopeButton(Phrase(&AppLocalizations::sendAction), this);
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

double EnvelopeFormView::scrollOffset() const {
    return _scroll->offset();
}

void EnvelopeFormView::setScrollOffset(double offset) {
    _scroll->setOffset(offset);
}

void EnvelopeFormView::refresh() {
    _column->refresh();
    _send->setEnabled(_model.valid() || _model.sending());
    _send->setBusy(_model.sending());
    update();
}

void EnvelopeFormView::setFlying(bool flying) {
    _scroll->setVisible(!flying);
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
    // The sheet's colour continues below it when the content is pulled past its end; it starts
    // under the sheet's rounded corners.
    const double sheetFillTop =
        std::max(0.0, kFormBar + kFormHeader + kFormSheetRadius - _scroll->offset());
    painter.fillRect(QRectF(0, sheetFillTop, width(), height() - sheetFillTop), colors.surface);
    const int barTop = _send->geometry().top() - 12;
    painter.fillRect(QRect(0, barTop, width(), height() - barTop), colors.surface);
    painter.fillRect(QRect(0, barTop, width(), 1), colors.divider);
}

// ---- the screen

EnvelopeFormScreen::EnvelopeFormScreen(std::shared_ptr<EnvelopeSession> session, QString dialogId,
                                       std::int64_t gid, EnvelopeFormViewModel::Land land)
    : _model(std::move(session), std::move(dialogId), gid, std::move(land)) {}

EnvelopeFormScreen::~EnvelopeFormScreen() {
    envelopeFlights().remove(*this);
}

EnvelopeFormView* EnvelopeFormScreen::view() const {
    return _view;
}

bool EnvelopeFormScreen::takes(const QString& bubbleKey) const {
    return _flightMs && _model.sending() && !_model.landingMissed() && _model.landed() == bubbleKey;
}

void EnvelopeFormScreen::followSending() {
    if (_model.landed() && !_takingLanded && _flightMs) {
        _takingLanded = true;
        envelopeFlights().changed();
    }
    const bool wanted =
        _flightMs || _scrollBack || (_model.sending() && !motion().reducedMotion() && _view);
    if (!wanted || _frames) {
        return;
    }
    if (!_flightMs && !_scrollBack) {
        const double offset = _view->scrollOffset();
        const auto back = envelopeScrollBackDuration(offset);
        if (back.count() > 0) {
            _scrollBack = ScrollBack{offset, static_cast<double>(back.count()), 0};
        } else {
            beginFlight();
        }
    }
    _lastFrame = vexo::clock().monotonic();
    _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { flightFrame(); });
    if (_flightLayer) {
        _flightLayer->update();
    }
}

void EnvelopeFormScreen::beginFlight() {
    _flightMs = 0;
    _missedFade = 0;
    if (_view) {
        _view->setFlying(true);
    }
}

// One frame of the glide back to the top; false once the glide is over (or gave way).
bool EnvelopeFormScreen::scrollBackFrame(double ms) {
    if (!_scrollBack) {
        return false;
    }
    if (!_model.sending() || !_view) {
        // The send failed while the form glided: it stays where it is, usable as typed.
        _scrollBack.reset();
        _frames.reset();
        return true;
    }
    ScrollBack& back = *_scrollBack;
    back.elapsedMs = std::min(back.durationMs, back.elapsedMs + ms);
    const double u = curves::envelopeInOutCubic(back.elapsedMs / back.durationMs);
    _view->setScrollOffset(back.from * (1 - u));
    if (back.elapsedMs < back.durationMs) {
        return true;
    }
    _scrollBack.reset();
    beginFlight();
    return true;
}

void EnvelopeFormScreen::flightFrame() {
    const std::chrono::microseconds now = vexo::clock().monotonic();
    const double ms = std::chrono::duration<double, std::milli>(now - _lastFrame).count();
    _lastFrame = now;
    if (scrollBackFrame(ms)) {
        return;
    }
    double& t = *_flightMs;
    if (!_model.sending()) {
        // The send failed: the flight runs back and the form shows again.
        t = std::max(0.0, t - ms);
        if (t <= 0) {
            endFlight();
            return;
        }
    } else if (_model.done() && _model.landingMissed()) {
        // No bubble to land on: the flight fades out where it holds.
        t = std::min(t, kEnvelopeSendingHoldMs);
        _missedFade = std::min(1.0, _missedFade + ms / 300);
        if (_missedFade >= 1) {
            endFlight();
            if (!popped()) {
                pop();
            }
            return;
        }
    } else if (_model.done()) {
        t = std::min(kEnvelopeSendingMs, t + ms);
        if (t >= kEnvelopeSendingMs) {
            // The card rests on the bubble: the chat shows the real one as the form goes.
            _frames.reset();
            if (!popped()) {
                pop();
            }
            return;
        }
    } else {
        t = std::min(kEnvelopeSendingHoldMs, t + ms);
    }
    const double pop = envelopeSendingPop(t);
    auto* layer = static_cast<EnvelopeSendingLayer*>(_flightLayer.data());
    if (_dialog && layer) {
        // The form is held while it fades (the send is under way), so its picture is its look.
        if (pop > 0 && !_dialog->isHidden()) {
            layer->fadeForm(_dialog->grab(), _dialog->pos());
            _dialog->hide();
        } else if (pop <= 0 && _dialog->isHidden()) {
            _dialog->show();
            layer->dropForm();
        }
        layer->setFormOpacity(std::clamp(1 - pop, 0.0, 1.0));
    }
    if (layer) {
        layer->setOpacity(1 - _missedFade);
        layer->update();
    }
}

void EnvelopeFormScreen::endFlight() {
    _frames.reset();
    _flightMs.reset();
    _missedFade = 0;
    if (std::exchange(_takingLanded, false)) {
        envelopeFlights().changed();
    }
    if (_dialog && _dialog->isHidden()) {
        _dialog->show();
    }
    if (auto* layer = static_cast<EnvelopeSendingLayer*>(_flightLayer.data())) {
        layer->dropForm();
    }
    if (_view) {
        _view->setFlying(false);
    }
    if (_flightLayer) {
        _flightLayer->update();
    }
}

void EnvelopeFormScreen::onPush() {
    envelopeFlights().add(*this);
    _listening = vexo::subscribe(_model, [this] {
        if (_view) {
            _view->refresh();
        }
        followSending();
        // Without motion no card flies to the bubble: the form closes once the envelope exists.
        if (motion().reducedMotion() && _model.created() && !_flightMs && !_scrollBack &&
            !popped()) {
            pop();
        }
    });
    _model.failed = [this](RpcFailure failure) {
        if (toast) {
            toast(failure == RpcFailure::other ? formTexts().somethingWentWrong()
                                               : rpcErrorText(l10n(), failure));
        }
    };
    _model.finished = [this] {
        // A flight lands first (or fades out when the landing was missed), after the glide
        // back to the top that comes before it.
        if (!_flightMs && !_scrollBack && !popped()) {
            pop();
        }
    };
    _model.start();
}

void EnvelopeFormScreen::onDetach() {
    _frames.reset();
    envelopeFlights().remove(*this);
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
        new ModalDialog([this] { closeUnlessSending(); }, _view, kMaxWidth, std::nullopt, nullptr);
    dialog->setInitialFocus(&_view->titleField().input());
    _dialog = dialog;
    auto* flight = new EnvelopeSendingLayer(*this);
    _flightLayer = flight;
    return new EnvelopeFormLayer(dialog, flight, parent);
}

vexo::TransitionFrame EnvelopeFormScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogFade(slot);
}

std::chrono::milliseconds EnvelopeFormScreen::transitionDuration() const {
    return dialogFadeDuration();
}

} // namespace tovik
