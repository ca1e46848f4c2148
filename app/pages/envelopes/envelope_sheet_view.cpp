/*
 * Paints the sheet for one envelope and turns clicks into a draw or a jump to the results. The
 * model holds the outcome; the view keeps just the moments it was created and the result was first
 * seen, and works out each pose afresh from the clock. refresh() must run after a model change: it
 * stamps the start of the opening, starts or stops the frame ticker and moves the reader spots.
 * The owner feeds setEntry() with 0 to 1 as the sheet comes in, and until it reaches 1 the card is
 * left out of the painting. Painting, hit testing and the flight's landing place share one set of
 * layout methods, so a change in spacing belongs there.
 */
#include "app/pages/envelopes/envelope_sheet_view.h"

#include "app/core/design/control_styles.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_sheet_motion.h"
#include "app/widgets/avatar.h"
#include "app/widgets/buttons.h"
#include "app/widgets/envelope/envelope_card.h"
#include "app/widgets/outline_shape.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/reader_node.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kSheetHeader = 56;
constexpr double kSheetSide = 24;
constexpr double kSheetAvatar = 52;
// The card is laid out at this width and scaled as a whole afterwards. The letter's fixed
// coordinates count on it: a 200 wide box starting at 15 leaves 15 on either side.
constexpr double kSheetCardWidth = 230;
constexpr double kSheetStageHeight = 473.03;
constexpr double kSheetBreathMs = 2400;
constexpr double kSheetRingMs = 800;

// Keeps the fraction of a millisecond, so that poses worked out from it move smoothly between
// frames.
double sheetMs(std::chrono::microseconds span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// Looked up on each call and not stored, so the next paint or reader query uses whatever language
// is current then.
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

// The back button, the avatar and both spots have to exist before the closing refresh(), because
// that call already places the spots. The model is held by reference and must outlive the view.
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
    // These settings are read from the model once. refresh() does not touch the avatar again, so a
    // later change of the sender's name or picture would not show here.
    TovikAvatar::Settings avatar;
    avatar.side = kSheetAvatar;
    avatar.name = _model.senderName();
    avatar.uid = _model.senderUid();
    const EnvelopeAvatar sender = _model.senderAvatar();
    avatar.brandMark = sender.bot;
    avatar.image = remoteImageOf(sender.picture);
    _avatar = new TovikAvatar(avatar, this);
    // The seal and the link are painted and not widgets, so each gets a spot that offers the same
    // action as a click. The enabled tests are asked live and mirror the conditions in the mouse
    // handlers; keep the two in step.
    _sealSpot =
        new vexo::ReaderSpot({.name = [] { return sheetTexts().envelopeOpen(); },
                              .press = [this] { _model.draw(); },
                              .enabled = [this] { return !_model.result() && !_model.drawing(); }},
                             this);
    _sealSpot->setObjectName(QStringLiteral("EnvelopeSeal"));
    _linkSpot =
        new vexo::ReaderSpot({.name = [] { return sheetTexts().envelopeSeeAllResultsLink(); },
                              .press =
                                  [this] {
                                      if (_onResults) {
                                          _onResults();
                                      }
                                  },
                              .enabled = [this] { return linkPressable(); }},
                             this);
    _linkSpot->setObjectName(QStringLiteral("EnvelopeResultsLink"));
    // Also covers a model that already holds a result, whose opening then starts at once, and
    // starts the frames for a sealed envelope's breathing.
    refresh();
}

EnvelopeSheetView::~EnvelopeSheetView() = default;

CircleIconButton* EnvelopeSheetView::backButton() const {
    return _back;
}

// The first call that finds a result fixes the start of the opening; later calls leave it alone,
// so further model changes cannot replay the animation. The stamp comes before syncFrames() and
// placeSpots(), as both read openingTime().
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
    placeSpots();
    update();
}

// The link takes clicks from 1100 ms into the opening, and not at all without a results callback.
// At 1099 ms a release on it is still ignored.
bool EnvelopeSheetView::linkPressable() const {
    return _model.result() && openingTime() && *openingTime() >= 1100 && _onResults;
}

void EnvelopeSheetView::placeSpots() {
    // The seal is a button while nothing has been drawn and the card has landed; the link once
    // it has come in.
    const bool landed = _entry >= 1;
    // An empty rectangle stands for a spot that is not on offer at the moment.
    vexo::placeSpot(_sealSpot, landed && !_model.result() ? sealRect() : QRectF());
    vexo::placeSpot(_linkSpot, landed && linkPressable() ? linkRect() : QRectF());
}

// Milliseconds since the opening began, none before a result has been seen. The cap makes the pose
// rest at its final state for as long as the sheet stays open.
std::optional<double> EnvelopeSheetView::openingTime() const {
    if (!_openedAt) {
        return std::nullopt;
    }
    return std::min(kEnvelopeOpeningMs, sheetMs(vexo::clock().monotonic() - *_openedAt));
}

// The letter's words are complete as soon as there is a result, however far the opening has come.
std::optional<EnvelopeLetterText> EnvelopeSheetView::shownLetter() const {
    if (!_model.result()) {
        return std::nullopt;
    }
    return envelopeLetterOf(*_model.result(), sheetTexts());
}

// The amount as it stands in the count-up right now; none before a result and none for an outcome
// without a claim. It passes the same reveal to the same count-up as paintLetter(), so it agrees
// with the painted figure.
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

// Safe to call repeatedly: the ticker is created when frames become needed and dropped when they
// no longer are. A running draw asks for frames even with reduced motion, since its ring still
// turns, while the breathing does not.
void EnvelopeSheetView::syncFrames() {
    // Frames run while the seal breathes, the ring turns or the opening plays.
    const bool opening = openingTime() && *openingTime() < kEnvelopeOpeningMs;
    const bool breathing = !_model.result() && !_model.drawing() && !motion().reducedMotion();
    const bool wanted = opening || breathing || _model.drawing();
    if (wanted && !_frames) {
        _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
            update();
            syncFrames();
            // The link becomes pressable through time alone, with no model change to announce it,
            // so its spot has to be checked on each frame.
            placeSpots();
        });
    } else if (!wanted && _frames) {
        _frames.reset();
        // One more paint after the ticker has gone, so the resting state is what stays on screen.
        update();
    }
}

// Worked out on each call, so the background, the texts and the back button's glyph shift together
// while a miss opens. A win passes through the same blend with the pose's own value.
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

// Follows the same steps as the painting of the sender and title in paintEvent(), and must change
// with them. The sender's line starts at 136 in both forms: 8 + 56 + 8 + 52 + 12 for the card, 0 +
// 56 + 16 + 52 + 12 for the page.
double EnvelopeSheetView::senderBottom() const {
    const DesignText& text = designText();
    return topInset() + kSheetHeader + senderGap() + kSheetAvatar + 12 +
           text.envelopeOption.lineHeight() + 4 + text.envelopeHeadline.lineHeight();
}

// Measured up from the bottom edge: 20 of margin, the link's line with 8 of padding, 8 of gap, two
// note lines and 16 of air. Room for two lines is kept even when there is no note, so the card
// does not jump when the result arrives.
double EnvelopeSheetView::noteTop() const {
    const DesignText& text = designText();
    const double link = 8 + text.envelopeTitle.lineHeight() + 8 + 20;
    return height() - link - 2 * text.subhead.lineHeight() - 16;
}

// Fits the card between the title and the note. The stage is taller than the card, which sits at
// its bottom, leaving the space above for the rising letter.
EnvelopeSheetView::Stage EnvelopeSheetView::stage() const {
    const double top = senderBottom() + 16;
    // In a very short window the note's place can lie above the title's end; at least 1 keeps the
    // scale from becoming zero or negative through the height.
    const double available = std::max(1.0, noteTop() - top);
    // Shrinks but never enlarges. With 236.5 available in a wide window the scale is about 0.5 and
    // the card 115 wide; with 573.03 it stays 1 and the 100 to spare is split, 50 above and 50
    // below.
    const double s = std::min({1.0, available / kSheetStageHeight, width() / kSheetCardWidth});
    const double cardHeight =
        kSheetCardWidth * EnvelopeShape::kDesignHeight / EnvelopeShape::kDesignWidth;
    const double boxTop = top + (available - kSheetStageHeight * s) / 2;
    const QRectF card((width() - kSheetCardWidth * s) / 2,
                      boxTop + (kSheetStageHeight - cardHeight) * s, kSheetCardWidth * s,
                      cardHeight * s);
    return {card, s};
}

// The seal's centre is taken at the design width and then scaled like the painted card. The result
// is a square in view coordinates; the mouse handlers use the circle inside it.
QRectF EnvelopeSheetView::sealRect() const {
    const Stage at = stage();
    const EnvelopeShape shape(kSheetCardWidth);
    const QPointF centre = at.card.topLeft() + shape.sealCentre() * at.scale;
    const double side = EnvelopeSeal::kSide * at.scale;
    return {centre - QPointF(side / 2, side / 2), QSizeF(side, side)};
}

// Ends 20 above the bottom edge and is 8 taller than the text, which paintEvent() draws 4 down, so
// the click area reaches 4 beyond the line above and below.
QRectF EnvelopeSheetView::linkRect() const {
    const double lineHeight = designText().envelopeTitle.lineHeight();
    return {kSheetSide, height() - 20 - lineHeight - 8, width() - 2 * kSheetSide, lineHeight + 8};
}

// In view coordinates. The screen maps it to global ones as the flight's end at the sheet, so it
// has to match where paintEvent() puts the card, or the card would jump on landing.
QRectF EnvelopeSheetView::cardRect() const {
    return stage().card;
}

// The screen may pass the same value again, for instance when a close is asked for at rest;
// nothing is laid out or painted then.
void EnvelopeSheetView::setEntry(double entry) {
    if (entry == _entry) {
        return;
    }
    _entry = entry;
    placeChrome();
    placeSpots();
    update();
}

void EnvelopeSheetView::placeChrome() {
    // The header and the sender come up 12 into place as they fade in.
    const double chrome = envelopeSheetChrome(_entry);
    // At half the fade the offset is 6: the back button, at rest at y 14 in the card form, stands
    // at 20. paintEvent() shifts the sender's text by the same rule, so both rise together.
    const int rise = static_cast<int>(std::lround(12 * (1 - chrome)));
    _back->setGeometry(8, static_cast<int>(topInset() + (kSheetHeader - 44) / 2) + rise, 44, 44);
    _avatar->setGeometry(static_cast<int>((width() - kSheetAvatar) / 2),
                         static_cast<int>(topInset() + kSheetHeader + senderGap()) + rise,
                         static_cast<int>(kSheetAvatar), static_cast<int>(kSheetAvatar));
    for (QWidget* part : {static_cast<QWidget*>(_back.data()), static_cast<QWidget*>(_avatar)}) {
        // Fully faded parts are hidden and not just transparent, so the back button cannot be
        // pressed before it starts to appear.
        part->setVisible(chrome > 0);
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
        if (chrome < 1) {
            if (!fade) {
                fade = new QGraphicsOpacityEffect(part);
                part->setGraphicsEffect(fade);
            }
            fade->setOpacity(chrome);
        } else if (fade) {
            // The effect exists just for the fade. Clearing it deletes it, and the widgets paint
            // directly again; a later fade out creates a new one.
            part->setGraphicsEffect(nullptr);
        }
    }
}

void EnvelopeSheetView::resizeEvent(QResizeEvent*) {
    placeChrome();
    placeSpots();
}

// Needs a result, which it dereferences without a check. It draws in the card's own 230 wide
// coordinates, with position, lean and scale already set on the painter by the caller.
void EnvelopeSheetView::paintLetter(QPainter& painter, double reveal) const {
    const Palette& palette = designColors().palette();
    const Envelope& result = *_model.result();
    const auto* claimed = std::get_if<EnvelopeClaimed>(&result.state());
    const QColor paper = claimed ? palette.letterPaper : palette.letterPaperEmpty;
    const QColor ink = claimed ? palette.letterInk : palette.letterInkEmpty;
    const QRectF box(15, 30, 200, 270);
    // A soft shadow lifts the letter off the red card.
    paintShadows(painter, RoundedRectBorder{12}, box,
                 {BoxShadow{QColor::fromRgba(0x2E3C000C), QPointF(0, 6), 18, 0}});
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, paper);
    const EnvelopeLetterText words = envelopeLetterOf(result, sheetTexts());
    const DesignText& text = designText();
    const QRectF inner = box.adjusted(16, 26, -16, 0);
    if (claimed) {
        painter.save();
        // Multiplied into the current opacity and not set outright, so a fade applied by the
        // caller still counts.
        painter.setOpacity(painter.opacity() * 0.8);
        TextBlock label = sheetLine(words.head, text.envelopeLetterLabel);
        label.paint(painter, QRectF(inner.left(), inner.top(), inner.width(), label.lineHeight()),
                    ink);
        painter.restore();
        TextBlock amount =
            sheetLine(formatCents(envelopeCountUp(claimed->amount, reveal)), text.envelopeAmount);
        const double natural = amount.maxIntrinsicWidth();
        // A long amount is scaled down to stay on one line. Within the 168 inside the margins, one
        // 210 wide gets 0.8; the box below is widened by the same factor to 210, so the text is
        // not cut, and it stays centred.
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
    // Without a claim the head is a glyph, followed by the outcome in up to two lines.
    TextBlock glyph = sheetLine(words.head, text.envelopeLetterGlyph);
    glyph.paint(painter, QRectF(inner.left(), inner.top(), inner.width(), glyph.lineHeight()), ink);
    TextBlock outcome = sheetLine(words.outcome.value_or(QString()), text.envelopeOutcome, 2);
    outcome.paint(painter,
                  QRectF(inner.left(), inner.top() + glyph.lineHeight() + 10, inner.width(),
                         outcome.sizeFor(inner.width()).height()),
                  ink);
}

// Layers go from back to front: background, sender and title, card with letter and seal, then note
// and link. One pose is computed at the top and used throughout, so the parts cannot disagree
// within a frame.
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
        // The background fades in on its own curve; the sender's text sets its own opacity below,
        // replacing this one.
        painter.setOpacity(envelopeSheetFill(_entry));
    }
    if (_form == EnvelopeSheetForm::card) {
        // The card's rounded corners, smooth: its mask only trims the chrome, a pixel outside.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), kCorner, kCorner);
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
    // Counted from the view's creation, not from the draw, so breath and ring run on one steady
    // clock. At 6000 ms the breath is at 1200 of 2400 and the ring at 400 of 800, both halfway.
    const double ms = sheetMs(vexo::clock().monotonic() - _shownAt);
    painter.save();
    painter.translate(at.card.topLeft());
    painter.scale(at.scale, at.scale);
    const QSizeF cardSize(kSheetCardWidth, kSheetCardWidth * EnvelopeShape::kDesignHeight /
                                               EnvelopeShape::kDesignWidth);
    EnvelopeCardParts parts{looks.sheet, pose.turn, 1, 1, std::nullopt, {}, {}, {}};
    if (pose.cardLean != 0) {
        // The pivot is the middle of the card's bottom edge.
        parts.lean =
            envelopeLean(QPointF(cardSize.width() / 2, cardSize.height()), pose.cardLean, 1000);
    }
    if (result) {
        parts.letter = [this, pose](QPainter& p) {
            p.save();
            p.translate(0, -180 * pose.letterRise);
            // The middle of the letter's bottom edge, (115, 300), for the box painted from (15,
            // 30) at 200 by 270. Lean and wobble both use it, and the rise is applied first, so
            // the pivot travels up with the letter.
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
        // Captures by reference, which holds because the card is painted before this method
        // returns. The parts must not be kept beyond that.
        parts.seal = [&](QPainter& p, const QRectF& box) {
            // Before a result the seal follows the breath, which is fixed at 1 during a draw;
            // afterwards the opening's pose sets its size.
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
                // Qt counts arc angles counter-clockwise from three o'clock in sixteenths of a
                // degree, so the minus signs make the ring turn clockwise. At progress 0 the
                // quarter arc runs from upper left to upper right; at 0.25 it has moved on to the
                // right side.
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
            // The 16 is the air already included in noteTop(); the two lines then end 8 above the
            // link's area.
            block.paint(
                painter,
                QRectF(kSheetSide, noteTop() + 16, lineWidth, 2 * text.subhead.lineHeight()),
                look.captionText);
            painter.restore();
        }
        painter.save();
        // The opacity governs just how the link looks. Whether it reacts is decided by
        // linkPressable().
        painter.setOpacity(pose.linkOpacity);
        TextBlock link = sheetLine(texts.envelopeSeeAllResultsLink(), text.envelopeTitle);
        link.paint(painter, linkRect().adjusted(0, 4, 0, 0), look.detailText);
        painter.restore();
    }
}

// Remembers what the press began on; the action waits for the release.
void EnvelopeSheetView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QRectF seal = sealRect();
    _pressedSeal = !_model.result() && !_model.drawing() &&
                   QLineF(at, seal.center()).length() <= seal.width() / 2;
    _pressedLink = _model.result() && linkRect().contains(at);
    // Accepting keeps Qt from passing the press on to the parent layer.
    event->accept();
}

// Acts if the release falls on the same target as the press, so sliding off cancels. The link's
// readiness is checked here and not at the press: a press just before 1100 ms still works if
// released after it, and the check also ensures there is a callback to call.
void EnvelopeSheetView::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const QRectF seal = sealRect();
    if (_pressedSeal && QLineF(at, seal.center()).length() <= seal.width() / 2) {
        _model.draw();
    } else if (_pressedLink && linkRect().contains(at) && linkPressable()) {
        _onResults();
    }
    _pressedSeal = false;
    _pressedLink = false;
}

} // namespace tovik
