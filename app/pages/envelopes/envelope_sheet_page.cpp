#include "app/pages/envelopes/envelope_sheet_page.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/l10n/rpc_error_text.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen_slot.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kSheetHeader = 56;
constexpr double kSheetSide = 24;
constexpr double kSheetAvatar = 52;
constexpr double kSheetCardWidth = 230;
constexpr double kSheetStageHeight = 473.03;
constexpr double kSheetCorner = 28;
constexpr double kSheetBreathMs = 2400;
constexpr double kSheetRingMs = 800;

double sheetMs(std::chrono::microseconds span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

const AppLocalizations& sheetTexts() {
    return currentLanguage().texts();
}

TextBlock sheetLine(const QString& text, const TextStyle& style, int lines = 1) {
    TextBlock block(text, style);
    block.setMaxLines(lines);
    block.setAlignment(Qt::AlignHCenter);
    return block;
}

} // namespace

// ---- the view

EnvelopeSheetView::EnvelopeSheetView(EnvelopeSheetViewModel& model, EnvelopeSheetForm form,
                                     std::function<void()> onClose, std::function<void()> onResults,
                                     QWidget* parent)
    : QWidget(parent)
    , _model(model)
    , _form(form)
    , _onClose(std::move(onClose))
    , _onResults(std::move(onResults))
    , _shownAt(vexo::clock().monotonic()) {
    setObjectName(QStringLiteral("EnvelopeSheetView"));
    _back = new CircleIconButton(
        DesignIcons::back,
        Phrase(Phrase::Compose([](const AppLocalizations& t) { return t.back(); })), this);
    _back->setCircleFill(CircleIconButtonFill::link);
    // The glyph in the sheet's title colour: the link colour is lost on the envelope's red.
    _back->setIconColor([this] { return look().titleText; });
    // The page's hover tint is near white, which would hide the light glyph on the red: on
    // the envelope only a press shows, as on other coloured surfaces.
    _back->setFill(fills::inverse);
    _back->setOnTap([this] {
        if (_onClose) {
            _onClose();
        }
    });
    TovikAvatar::Settings avatar;
    avatar.side = kSheetAvatar;
    avatar.name = _model.senderName();
    avatar.uid = _model.senderUid();
    const EnvelopeAvatar sender = _model.senderAvatar();
    avatar.brandMark = sender.bot;
    avatar.image = remoteImageOf(sender.picture);
    _avatar = new TovikAvatar(avatar, this);
    refresh();
}

EnvelopeSheetView::~EnvelopeSheetView() = default;

CircleIconButton* EnvelopeSheetView::backButton() const {
    return _back;
}

void EnvelopeSheetView::refresh() {
    if (_model.result() && !_openedAt) {
        _openedAt = vexo::clock().monotonic();
        if (motion().reducedMotion()) {
            // The opening jumps to its end.
            _openedAt = *_openedAt - std::chrono::microseconds(
                                         static_cast<long long>(kEnvelopeOpeningMs * 1000));
        }
    }
    syncFrames();
    update();
}

std::optional<double> EnvelopeSheetView::openingTime() const {
    if (!_openedAt) {
        return std::nullopt;
    }
    return std::min(kEnvelopeOpeningMs, sheetMs(vexo::clock().monotonic() - *_openedAt));
}

std::optional<EnvelopeLetterText> EnvelopeSheetView::shownLetter() const {
    if (!_model.result()) {
        return std::nullopt;
    }
    return envelopeLetterOf(*_model.result(), sheetTexts());
}

std::optional<long long> EnvelopeSheetView::shownAmount() const {
    const auto x = openingTime();
    if (!x || !_model.result()) {
        return std::nullopt;
    }
    const auto* claimed = std::get_if<EnvelopeClaimed>(&_model.result()->state());
    if (!claimed) {
        return std::nullopt;
    }
    return envelopeCountUp(claimed->amount, envelopeSheetAt(*x, true, true).reveal);
}

void EnvelopeSheetView::syncFrames() {
    // Frames run while the seal breathes, the ring turns or the opening plays.
    const bool opening = openingTime() && *openingTime() < kEnvelopeOpeningMs;
    const bool breathing = !_model.result() && !_model.drawing() && !motion().reducedMotion();
    const bool wanted = opening || breathing || _model.drawing();
    if (wanted && !_frames) {
        _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
            update();
            syncFrames();
        });
    } else if (!wanted && _frames) {
        _frames.reset();
        update();
    }
}

EnvelopeLook EnvelopeSheetView::look() const {
    // Sealed until the outcome; a miss or an expiry turns to the no-win look as it opens.
    const EnvelopeLooks looks = EnvelopeLooks::current();
    const auto& result = _model.result();
    const bool won = result && std::holds_alternative<EnvelopeClaimed>(result->state());
    const EnvelopeSheetPose pose =
        envelopeSheetAt(openingTime().value_or(0), result.has_value(), won);
    return EnvelopeLook::lerp(looks.sealed, looks.noWin, pose.noWin);
}

double EnvelopeSheetView::topInset() const {
    // The card keeps a little air above its header; the page runs to the window's top.
    return _form == EnvelopeSheetForm::card ? 8 : 0;
}

double EnvelopeSheetView::senderGap() const {
    return _form == EnvelopeSheetForm::card ? 8 : 16;
}

double EnvelopeSheetView::senderBottom() const {
    const DesignText& text = designText();
    return topInset() + kSheetHeader + senderGap() + kSheetAvatar + 12 +
           text.envelopeOption.lineHeight() + 4 + text.envelopeHeadline.lineHeight();
}

double EnvelopeSheetView::noteTop() const {
    const DesignText& text = designText();
    const double link = 8 + text.envelopeTitle.lineHeight() + 8 + 20;
    return height() - link - 2 * text.subhead.lineHeight() - 16;
}

EnvelopeSheetView::Stage EnvelopeSheetView::stage() const {
    const double top = senderBottom() + 16;
    const double available = std::max(1.0, noteTop() - top);
    const double s = std::min({1.0, available / kSheetStageHeight, width() / kSheetCardWidth});
    const double cardHeight =
        kSheetCardWidth * EnvelopeShape::kDesignHeight / EnvelopeShape::kDesignWidth;
    const double boxTop = top + (available - kSheetStageHeight * s) / 2;
    const QRectF card((width() - kSheetCardWidth * s) / 2,
                      boxTop + (kSheetStageHeight - cardHeight) * s, kSheetCardWidth * s,
                      cardHeight * s);
    return {card, s};
}

QRectF EnvelopeSheetView::sealRect() const {
    const Stage at = stage();
    const EnvelopeShape shape(kSheetCardWidth);
    const QPointF centre = at.card.topLeft() + shape.sealCentre() * at.scale;
    const double side = EnvelopeSeal::kSide * at.scale;
    return {centre - QPointF(side / 2, side / 2), QSizeF(side, side)};
}

QRectF EnvelopeSheetView::linkRect() const {
    const double lineHeight = designText().envelopeTitle.lineHeight();
    return {kSheetSide, height() - 20 - lineHeight - 8, width() - 2 * kSheetSide, lineHeight + 8};
}

QRectF EnvelopeSheetView::cardRect() const {
    return stage().card;
}

void EnvelopeSheetView::setEntry(double entry) {
    if (entry == _entry) {
        return;
    }
    _entry = entry;
    placeChrome();
    update();
}

void EnvelopeSheetView::placeChrome() {
    // The header and the sender come up 12 into place as they fade in.
    const double chrome = envelopeSheetChrome(_entry);
    const int rise = static_cast<int>(std::lround(12 * (1 - chrome)));
    _back->setGeometry(8, static_cast<int>(topInset() + (kSheetHeader - 44) / 2) + rise, 44, 44);
    _avatar->setGeometry(static_cast<int>((width() - kSheetAvatar) / 2),
                         static_cast<int>(topInset() + kSheetHeader + senderGap()) + rise,
                         static_cast<int>(kSheetAvatar), static_cast<int>(kSheetAvatar));
    for (QWidget* part : {static_cast<QWidget*>(_back.data()), static_cast<QWidget*>(_avatar)}) {
        part->setVisible(chrome > 0);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
        if (chrome < 1) {
            if (!fade) {
                fade = new QGraphicsOpacityEffect(part);
                part->setGraphicsEffect(fade);
            }
            fade->setOpacity(chrome);
        } else if (fade) {
            part->setGraphicsEffect(nullptr);
        }
    }
}

void EnvelopeSheetView::resizeEvent(QResizeEvent*) {
    placeChrome();
}

void EnvelopeSheetView::paintLetter(QPainter& painter, double reveal) const {
    const Palette& palette = designColors().palette();
    const Envelope& result = *_model.result();
    const auto* claimed = std::get_if<EnvelopeClaimed>(&result.state());
    const QColor paper = claimed ? palette.letterPaper : palette.letterPaperEmpty;
    const QColor ink = claimed ? palette.letterInk : palette.letterInkEmpty;
    const QRectF box(15, 30, 200, 270);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, paper);
    const EnvelopeLetterText words = envelopeLetterOf(result, sheetTexts());
    const DesignText& text = designText();
    const QRectF inner = box.adjusted(16, 26, -16, 0);
    if (claimed) {
        painter.save();
        painter.setOpacity(painter.opacity() * 0.8);
        TextBlock label = sheetLine(words.head, text.envelopeLetterLabel);
        label.paint(painter, QRectF(inner.left(), inner.top(), inner.width(), label.lineHeight()),
                    ink);
        painter.restore();
        TextBlock amount =
            sheetLine(formatCents(envelopeCountUp(claimed->amount, reveal)), text.envelopeAmount);
        const double natural = amount.maxIntrinsicWidth();
        const double fit = natural > inner.width() ? inner.width() / natural : 1.0;
        painter.save();
        const double top = inner.top() + text.envelopeLetterLabel.lineHeight() + 6;
        painter.translate(inner.center().x(), top);
        painter.scale(fit, fit);
        amount.paint(painter,
                     QRectF(-inner.width() / fit / 2, 0, inner.width() / fit, amount.lineHeight()),
                     ink);
        painter.restore();
        return;
    }
    TextBlock glyph = sheetLine(words.head, text.envelopeLetterGlyph);
    glyph.paint(painter, QRectF(inner.left(), inner.top(), inner.width(), glyph.lineHeight()), ink);
    TextBlock outcome = sheetLine(words.outcome.value_or(QString()), text.envelopeOutcome, 2);
    outcome.paint(painter,
                  QRectF(inner.left(), inner.top() + glyph.lineHeight() + 10, inner.width(),
                         outcome.sizeFor(inner.width()).height()),
                  ink);
}

void EnvelopeSheetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const EnvelopeLooks looks = EnvelopeLooks::current();
    const auto& result = _model.result();
    const double x = openingTime().value_or(0);
    const bool won = result && std::holds_alternative<EnvelopeClaimed>(result->state());
    const EnvelopeSheetPose pose = envelopeSheetAt(x, result.has_value(), won);
    const EnvelopeLook look = this->look();
    if (_entry < 1) {
        painter.setOpacity(envelopeSheetFill(_entry));
    }
    if (_form == EnvelopeSheetForm::card) {
        // The card's rounded corners, smooth: its mask only trims the chrome, a pixel outside.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), kSheetCorner, kSheetCorner);
        painter.fillPath(outline, look.face);
    } else {
        painter.fillRect(rect(), look.face);
    }

    const AppLocalizations& texts = sheetTexts();
    const DesignText& text = designText();
    // The sender and the title.
    const double chrome = envelopeSheetChrome(_entry);
    double top = topInset() + kSheetHeader + senderGap() + kSheetAvatar + 12 + 12 * (1 - chrome);
    const double lineWidth = width() - 2 * kSheetSide;
    painter.setOpacity(chrome);
    TextBlock sent = sheetLine(texts.sentARedEnvelope(_model.senderName()), text.envelopeOption);
    sent.paint(painter, QRectF(kSheetSide, top, lineWidth, sent.lineHeight()), look.captionText);
    top += sent.lineHeight() + 4;
    TextBlock title = sheetLine(_model.envelope().title(), text.envelopeHeadline);
    title.paint(painter, QRectF(kSheetSide, top, lineWidth, title.lineHeight()), look.titleText);
    painter.setOpacity(1);
    if (_entry < 1) {
        // The card is still on its way from the bubble.
        return;
    }

    // The card with the seal and the letter. It keeps its own look whatever the outcome: only
    // the sheet around it darkens for a miss, and a card in the no-win look would melt into
    // that background, leaving just its shadow's edge as a stray line under it.
    const Stage at = stage();
    const double ms = sheetMs(vexo::clock().monotonic() - _shownAt);
    painter.save();
    painter.translate(at.card.topLeft());
    painter.scale(at.scale, at.scale);
    const QSizeF cardSize(kSheetCardWidth, kSheetCardWidth * EnvelopeShape::kDesignHeight /
                                               EnvelopeShape::kDesignWidth);
    EnvelopeCardParts parts{looks.sheet, pose.turn, 1, 1, std::nullopt, {}, {}, {}};
    if (pose.cardLean != 0) {
        parts.lean =
            envelopeLean(QPointF(cardSize.width() / 2, cardSize.height()), pose.cardLean, 1000);
    }
    if (result) {
        parts.letter = [this, pose](QPainter& p) {
            p.save();
            p.translate(0, -180 * pose.letterRise);
            const QPointF pivot(100 + 15, 270 + 30);
            QTransform lean = envelopeLean(pivot, pose.letterLean, 800);
            p.setTransform(lean, true);
            p.translate(pivot);
            p.rotate(pose.letterWobble);
            p.translate(-pivot);
            paintLetter(p, pose.reveal);
            p.restore();
        };
    }
    const bool drawing = _model.drawing();
    const double breath = (!result && !drawing && !motion().reducedMotion())
                              ? envelopeBreathScale(std::fmod(ms, kSheetBreathMs) / kSheetBreathMs)
                              : 1.0;
    if (pose.sealShown) {
        parts.seal = [&](QPainter& p, const QRectF& box) {
            const double scale = result ? pose.sealScale : breath;
            p.save();
            p.setOpacity(p.opacity() * pose.sealOpacity);
            p.translate(box.center());
            p.scale(scale, scale);
            p.translate(-box.center());
            EnvelopeSeal{looks.sealed, texts.envelopeOpen()}.paint(p, box);
            if (drawing || (result && x < kEnvelopeOpeningMs)) {
                // The ring turns once per 800 ms around the seal while the draw runs.
                const double progress = std::fmod(ms, kSheetRingMs) / kSheetRingMs;
                const QRectF ring = box.adjusted(-5.5, -5.5, 5.5, 5.5);
                p.setPen(QPen(looks.sealed.detailText, 3, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                const double start = progress * 360 - 135;
                p.drawArc(ring, static_cast<int>(-start * 16), static_cast<int>(-90 * 16));
            }
            p.restore();
        };
    }
    paintEnvelopeCard(painter, QRectF(QPointF(0, 0), cardSize), parts);
    painter.restore();

    // The note and the link to all results.
    if (result) {
        const std::optional<QString> note = envelopeLetterOf(*result, texts).note;
        if (note) {
            painter.save();
            painter.setOpacity(pose.noteOpacity);
            TextBlock block = sheetLine(*note, text.subhead, 2);
            block.paint(
                painter,
                QRectF(kSheetSide, noteTop() + 16, lineWidth, 2 * text.subhead.lineHeight()),
                look.captionText);
            painter.restore();
        }
        painter.save();
        painter.setOpacity(pose.linkOpacity);
        TextBlock link = sheetLine(texts.envelopeSeeAllResultsLink(), text.envelopeTitle);
        link.paint(painter, linkRect().adjusted(0, 4, 0, 0), look.detailText);
        painter.restore();
    }
}

void EnvelopeSheetView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QRectF seal = sealRect();
    _pressedSeal = !_model.result() && !_model.drawing() &&
                   QLineF(at, seal.center()).length() <= seal.width() / 2;
    _pressedLink = _model.result() && linkRect().contains(at);
    event->accept();
}

void EnvelopeSheetView::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QRectF seal = sealRect();
    if (_pressedSeal && QLineF(at, seal.center()).length() <= seal.width() / 2) {
        _model.draw();
    } else if (_pressedLink && linkRect().contains(at) && openingTime() && *openingTime() >= 1100 &&
               _onResults) {
        _onResults();
    }
    _pressedSeal = false;
    _pressedLink = false;
}

// ---- the layer: the card over the dimmed window

namespace {

class EnvelopeSheetLayer final : public QWidget {
public:
    EnvelopeSheetLayer(EnvelopeSheetView* view, QWidget* flight, std::function<double()> entry,
                       std::function<void()> onBackdrop, QWidget* parent)
        : QWidget(parent)
        , _view(view)
        , _flight(flight)
        , _entry(std::move(entry))
        , _onBackdrop(std::move(onBackdrop)) {
        _view->setParent(this);
        _flight->setParent(this);
        _flight->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const double w = std::min(EnvelopeSheetView::kWidth, width() - 16.0);
        const double h = std::min(EnvelopeSheetView::kHeight, height() - 16.0);
        _view->setGeometry(static_cast<int>((width() - w) / 2),
                           static_cast<int>((height() - h) / 2), static_cast<int>(w),
                           static_cast<int>(h));
        // A mask has no soft edge: it stands a pixel outside the corners, which the view paints
        // smoothly itself, and only keeps what lies on the card inside them.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), _view->size()).adjusted(-1, -1, 1, 1),
                            kSheetCorner + 1, kSheetCorner + 1);
        _view->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        _flight->setGeometry(rect());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(envelopeSheetFill(_entry()));
        painter.fillRect(rect(), designColors().palette().scrim);
    }
    void mousePressEvent(QMouseEvent* event) override {
        _pressed = !_view->geometry().contains(event->position().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_pressed && !_view->geometry().contains(event->position().toPoint()) && _onBackdrop) {
            _onBackdrop();
        }
        _pressed = false;
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && _onBackdrop) {
            _onBackdrop();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    EnvelopeSheetView* _view;
    QWidget* _flight;
    std::function<double()> _entry;
    std::function<void()> _onBackdrop;
    bool _pressed = false;
};

// A card turned about the vertical line through its centre by `radians`, seen from 300 away.
QTransform sheetDiscTurn(const QPointF& centre, double radians) {
    const QTransform turn(std::cos(radians), 0, std::sin(radians) / 300, 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turn *
           QTransform::fromTranslate(centre.x(), centre.y());
}

} // namespace

// The card flying between the bubble and the sheet, over the whole layer. While the card is on
// its way, or the sheet closes, it also takes every click, so nothing under it reacts.
class EnvelopeSheetFlightLayer final : public QWidget {
public:
    explicit EnvelopeSheetFlightLayer(EnvelopeSheetScreen& screen) : _screen(screen) {
        setFocusPolicy(Qt::NoFocus);
        sync();
    }

    void sync() {
        const bool holding = _screen._entryRun != 0 || _screen._closing || _screen._entry < 1;
        setAttribute(Qt::WA_TransparentForMouseEvents, !holding);
        update();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

    void paintEvent(QPaintEvent*) override {
        const auto pose = _screen.flight();
        if (!pose) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const EnvelopeLooks looks = EnvelopeLooks::current();
        const EnvelopeLook look = EnvelopeLook::lerp(looks.sealed, looks.sheet, pose->look);
        const AppLocalizations& texts = sheetTexts();
        // Laid out at the bubble's width, so its lines sit as they do in the bubble.
        const QRectF card(mapFromGlobal(pose->card.topLeft()), pose->card.size());
        const double w = EnvelopeShape::kDesignWidth;
        const double h = w * card.height() / std::max(1.0, card.width());
        painter.translate(card.topLeft());
        painter.scale(card.width() / w, card.width() / w);
        EnvelopeCardParts parts;
        parts.look = look;
        parts.seal = [&](QPainter& on, const QRectF& box) {
            // The bubble's stamp turns over into the sheet's seal.
            const bool front = std::cos(pose->flip) > 0;
            const double turn = front ? pose->flip : pose->flip - std::numbers::pi;
            on.save();
            on.setTransform(sheetDiscTurn(box.center(), turn), true);
            if (front) {
                EnvelopeStamp{look, QStringLiteral("福"), std::nullopt, 1}.paint(on, box);
            } else {
                EnvelopeSeal{looks.sealed, texts.envelopeOpen()}.paint(on, box);
            }
            on.restore();
        };
        if (pose->captionOpacity > 0) {
            _caption.setText(envelopeCaptionOf(_screen._model.envelope(), texts));
            parts.child = [&](QPainter& on, const QRectF& box) {
                on.save();
                on.setOpacity(on.opacity() * pose->captionOpacity);
                _caption.paint(on, box, look);
                on.restore();
            };
        }
        paintEnvelopeCard(painter, QRectF(0, 0, w, h), parts);
    }

private:
    EnvelopeSheetScreen& _screen;
    mutable EnvelopeCaption _caption;
};

// The page form: the view over the whole layer, moved right by the swipe, with the flying card
// over it. A drag anywhere on the view (not on its back button) swipes the page; the release of
// a drag never reaches the view, so a drag that began on the seal or the link does not tap it.
class EnvelopeSheetPageLayer final : public QWidget {
public:
    EnvelopeSheetPageLayer(EnvelopeSheetScreen& screen, EnvelopeSheetView* view, QWidget* flight,
                           QWidget* parent)
        : QWidget(parent)
        , _screen(screen)
        , _view(view)
        , _flight(flight)
        , _drag(vexo::DragGesture::Axis::free,
                {.down = {},
                 .start = [this] { _screen.swipeStart(); },
                 .update = [this](QPointF delta) { _screen.swipeUpdate(delta.x()); },
                 .end = [this](QPointF velocity) { _screen.swipeEnd(velocity.x()); },
                 .cancel = [this] { _screen.swipeEnd(0); },
                 .up = {}}) {
        _view->setParent(this);
        _flight->setParent(this);
        _flight->raise();
        _view->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        _view->setGeometry(rect().translated(static_cast<int>(std::lround(_screen._swipe)), 0));
        _flight->setGeometry(rect());
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            _screen.close();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _view) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && _screen.canSwipe()) {
                _drag.press(mouse->globalPosition());
            }
            return false;
        }
        case QEvent::MouseMove:
            _drag.move(static_cast<QMouseEvent*>(event)->globalPosition());
            return _drag.dragging();
        case QEvent::MouseButtonRelease: {
            const bool dragged = _drag.dragging();
            _drag.release(static_cast<QMouseEvent*>(event)->globalPosition());
            return dragged;
        }
        default:
            return false;
        }
    }

private:
    EnvelopeSheetScreen& _screen;
    EnvelopeSheetView* _view;
    QWidget* _flight;
    vexo::DragGesture _drag;
};

// ---- the screen

EnvelopeSheetScreen::EnvelopeSheetScreen(std::shared_ptr<EnvelopeSession> session,
                                         QString bubbleKey, Envelope envelope, QString senderName,
                                         std::int64_t senderUid,
                                         std::function<void(proto::Lottery)> openResults,
                                         EnvelopeSheetForm form)
    : _model(std::move(session), std::move(envelope), std::move(senderName), senderUid)
    , _bubbleKey(std::move(bubbleKey))
    , _openResults(std::move(openResults))
    , _form(form) {}

EnvelopeSheetScreen::~EnvelopeSheetScreen() {
    envelopeFlights().remove(*this);
}

bool EnvelopeSheetScreen::takes(const QString& bubbleKey) const {
    return _taking && bubbleKey == _bubbleKey;
}

void EnvelopeSheetScreen::onPush() {
    _taking = true;
    envelopeFlights().add(*this);
    _listening = vexo::subscribe(_model, [this] {
        if (_view) {
            _view->refresh();
        }
    });
}

void EnvelopeSheetScreen::onDetach() {
    _model.close();
    if (_listening) {
        std::exchange(_listening, nullptr)();
    }
    _entryFrames.reset();
    _settleFrames.reset();
    _taking = false;
    envelopeFlights().remove(*this);
    vexo::Screen::onDetach();
}

std::optional<EnvelopeSheetFlightPose> EnvelopeSheetScreen::flight() const {
    // The flight shows while the card is between the bubble and the sheet, and only while the
    // bubble it stands for is held hidden.
    if (!_view || !_start || !_taking || _flownHome || _entry >= 1) {
        return std::nullopt;
    }
    const QRectF sheetCard = _view->cardRect();
    const QRectF to(_view->mapToGlobal(sheetCard.topLeft()), sheetCard.size());
    return envelopeSheetFlightAt(_entry, _entryRun < 0, *_start, to);
}

void EnvelopeSheetScreen::runEntry(int direction) {
    _entryRun = direction;
    // The run starts on the next frame, once the frame it was asked in has been drawn.
    _entryMeasured = false;
    _lastEntryFrame = vexo::clock().monotonic();
    if (!_entryFrames) {
        _entryFrames =
            vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { entryFrame(); });
    }
    showEntry();
}

void EnvelopeSheetScreen::entryFrame() {
    const std::chrono::microseconds now = vexo::clock().monotonic();
    const double ms = std::chrono::duration<double, std::milli>(now - _lastEntryFrame).count();
    _lastEntryFrame = now;
    if (!_entryMeasured) {
        // The frame before has laid the sheet out and drawn it: the flight starts from where
        // the bubble is now.
        _entryMeasured = true;
        _start = envelopeFlights().bubbleRect(_bubbleKey);
        showEntry();
        return;
    }
    if (_entryRun > 0) {
        _entry = std::min(1.0, _entry + ms / kEnvelopeSheetEntryMs);
    } else if (_entryRun < 0) {
        _entry = std::max(0.0, _entry - ms / kEnvelopeSheetReturnMs);
    }
    const bool landed = (_entryRun > 0 && _entry >= 1) || (_entryRun < 0 && _entry <= 0);
    if (landed) {
        _flownHome = _entryRun < 0;
        _entryRun = 0;
        _entryFrames.reset();
    }
    showEntry();
    if (landed) {
        leave();
    }
}

void EnvelopeSheetScreen::showEntry() {
    if (_view) {
        _view->setEntry(_entry);
        if (QWidget* layer = _view->parentWidget()) {
            layer->update();
        }
    }
    if (auto* flight = static_cast<EnvelopeSheetFlightLayer*>(_flight.data())) {
        flight->sync();
    }
}

void EnvelopeSheetScreen::close() {
    if (popped()) {
        return;
    }
    _closing = true;
    showEntry();
    leave();
}

void EnvelopeSheetScreen::leave() {
    // A close asked for while the card flies, or while a swipe holds the page, waits for it.
    if (!_closing || popped() || _entryRun != 0 || _swiping || _settle) {
        return;
    }
    if (_flownHome || _model.result() || motion().reducedMotion() || _entry <= 0 || !_view) {
        // After a draw the bubble already shows its new face; after the flight home the card
        // rests on the bubble, which shows in its place.
        if (_taking) {
            _taking = false;
            envelopeFlights().changed();
        }
        pop();
        return;
    }
    // Nothing drawn: the card flies back into its bubble, measured again where it is now (with
    // no bubble on screen it vanishes and the sheet fades).
    _start = envelopeFlights().bubbleRect(_bubbleKey);
    runEntry(-1);
}

bool EnvelopeSheetScreen::canSwipe() const {
    return _form == EnvelopeSheetForm::page && _view && !_model.drawing() && !_closing &&
           _entryRun == 0 && _entry >= 1 && !popped();
}

void EnvelopeSheetScreen::swipeStart() {
    _settleFrames.reset();
    _settle.reset();
    _settleEnd.reset();
    _swiping = true;
    // The bubble shows behind the page while it is pulled away.
    if (_taking) {
        _taking = false;
        envelopeFlights().changed();
    }
}

void EnvelopeSheetScreen::swipeUpdate(double dx) {
    if (!_swiping) {
        return;
    }
    _swipe = std::max(0.0, _swipe + dx);
    showSwipe();
}

void EnvelopeSheetScreen::swipeEnd(double velocity) {
    if (!_swiping) {
        return;
    }
    _swiping = false;
    const double width = _view ? _view->width() : 0;
    _settleEnd = envelopeSheetSwipeEnd(_swipe, width, velocity);
    _settle = envelopeSheetSettle(_swipe, *_settleEnd);
    _settleStart = vexo::clock().monotonic();
    _settleFrames =
        vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { settleFrame(); });
}

void EnvelopeSheetScreen::settleFrame() {
    if (!_settle || !_settleEnd) {
        _settleFrames.reset();
        return;
    }
    const double seconds =
        std::chrono::duration<double>(vexo::clock().monotonic() - _settleStart).count();
    const bool done = _settle->isDone(seconds);
    _swipe = done ? _settleEnd->target : _settle->x(seconds);
    showSwipe();
    if (!done) {
        return;
    }
    const bool dismiss = _settleEnd->dismiss;
    _settle.reset();
    _settleEnd.reset();
    _settleFrames.reset();
    if (dismiss) {
        // The page is off to the right already: it goes without a fade.
        _swipedAway = true;
        pop();
        return;
    }
    // Back in place: the page stands for the bubble again, and a close that waited proceeds.
    _taking = true;
    envelopeFlights().changed();
    leave();
}

void EnvelopeSheetScreen::showSwipe() {
    if (_view) {
        _view->move(static_cast<int>(std::lround(_swipe)), 0);
    }
}

bool EnvelopeSheetScreen::handleBack() {
    close();
    return true;
}

void EnvelopeSheetScreen::results() {
    const auto& result = _model.result();
    if (!result) {
        return;
    }
    const proto::Lottery lottery = result->lottery();
    auto open = _openResults;
    close();
    if (open) {
        open(lottery);
    }
}

QWidget* EnvelopeSheetScreen::buildPresenter(QWidget* parent) {
    _view = new EnvelopeSheetView(
        _model, _form, [this] { close(); }, [this] { results(); });
    _model.failed = [this](RpcFailure failure) {
        if (!_view) {
            return;
        }
        const AppLocalizations& texts = currentLanguage().texts();
        const QString message = failure == RpcFailure::other ? texts.somethingWentWrong()
                                                             : rpcErrorText(l10n(), failure);
        if (toast) {
            toast(message, ToastAction{texts.tapToRetry(), [this] { _model.draw(); }});
        }
    };
    auto* flight = new EnvelopeSheetFlightLayer(*this);
    _flight = flight;
    QWidget* layer = nullptr;
    if (_form == EnvelopeSheetForm::page) {
        layer = new EnvelopeSheetPageLayer(*this, _view, flight, parent);
    } else {
        layer = new EnvelopeSheetLayer(
            _view, flight, [this] { return entry(); }, [this] { close(); }, parent);
    }
    // The layer takes the keys, so that Escape closes the sheet as Back does.
    layer->setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, layer, [layer] { layer->setFocus(Qt::OtherFocusReason); });
    if (motion().reducedMotion()) {
        // The card is in the sheet at once.
        _entry = 1;
        _entryMeasured = true;
        showEntry();
    } else {
        _entry = 0;
        _start = envelopeFlights().bubbleRect(_bubbleKey);
        runEntry(1);
    }
    return layer;
}

vexo::TransitionFrame EnvelopeSheetScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    // The sheet comes in through its own entry; after a draw it fades out as it goes.
    if (!slot.isReversing() || _flownHome || _swipedAway) {
        return {};
    }
    return dialogFade(slot);
}

std::chrono::milliseconds EnvelopeSheetScreen::transitionDuration() const {
    return dialogFadeDuration();
}

bool EnvelopeSheetScreen::equals(const vexo::Screen& other) const {
    const auto* sheet = dynamic_cast<const EnvelopeSheetScreen*>(&other);
    if (!sheet) {
        return false;
    }
    const proto::Lottery& mine = _model.envelope().lottery();
    const proto::Lottery& theirs = sheet->_model.envelope().lottery();
    return mine.dialogId() == theirs.dialogId() && mine.messageId() == theirs.messageId();
}

std::size_t EnvelopeSheetScreen::hash() const {
    const proto::Lottery& mine = _model.envelope().lottery();
    return qHash(mine.dialogId()) ^ (std::hash<std::int64_t>()(mine.messageId()) << 1);
}

} // namespace tovik
