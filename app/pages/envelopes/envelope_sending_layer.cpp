/*
 * Paints one frame of the sending flight from the flight time, the stage widget and the form's
 * view model. The layer runs no clock of its own: paintEvent() asks for the time, turns it into a
 * pose and draws, in order, the fading picture of the form, the card and the paper, which goes
 * into the card or on top of it as the pose says. The setters only store pictures and an opacity
 * and request a repaint. All geometry is worked out in the layer's own coordinates, with the stage
 * and the bubble mapped in from global ones.
 */
#include "app/pages/envelopes/envelope_sending_layer.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/envelopes/envelope_flight.h"
#include "app/models/envelopes/envelope_form_header.h"
#include "app/models/envelopes/envelope_geometry.h"
#include "app/models/envelopes/envelope_sending.h"
#include "app/widgets/outline_shape.h"
#include "app/widgets/shadow_painter.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tovik {
namespace {

// A box with its own radii at the top corners and at the bottom ones.
QPainterPath roundedBox(const QSizeF& size, double top, double bottom) {
    const double w = size.width();
    const double h = size.height();
    // Each radius is held to half the shorter side, so opposite arcs cannot overlap: in a box of
    // 100 by 30, a radius of 24 becomes 15.
    top = std::min({top, w / 2, h / 2});
    bottom = std::min({bottom, w / 2, h / 2});
    QPainterPath path;
    path.moveTo(0, top);
    // Qt counts angles counter-clockwise from three o'clock, so each sweep of -90 runs clockwise
    // and ends where the next line starts.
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
    // The corner squares are r wide and r high, so staying r away from the sides in one direction
    // is enough to miss all four. With r at 20 and a dialog from 0 to 480, paper from 20 to 460 is
    // left whole, even where it rises past the top edge.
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

} // namespace

// The model is kept by reference and must outlive the layer. Both callbacks are called on every
// paint without a check, so they must not be empty; they may return nothing, and then nothing is
// painted.
EnvelopeSendingLayer::EnvelopeSendingLayer(const EnvelopeFormViewModel& model,
                                           std::function<std::optional<double>()> time,
                                           std::function<const QWidget*()> stage)
    : _model(model), _time(std::move(time)), _stage(std::move(stage)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void EnvelopeSendingLayer::setPaper(QPixmap paper) {
    _paper = std::move(paper);
    update();
}

// The opacity is not reset here: the picture appears at whatever setFormOpacity() last stored.
void EnvelopeSendingLayer::fadeForm(QPixmap picture, QPoint at) {
    _form = std::move(picture);
    _formAt = at;
    update();
}

void EnvelopeSendingLayer::setFormOpacity(double opacity) {
    if (opacity != _formOpacity) {
        _formOpacity = opacity;
        update();
    }
}

void EnvelopeSendingLayer::dropForm() {
    _form = QPixmap();
    update();
}

void EnvelopeSendingLayer::paintEvent(QPaintEvent*) {
    const auto flightMs = _time();
    const QWidget* view = _stage();
    const EnvelopeFormViewModel& model = _model;
    // A missed landing: the card stops at its pose of the hold and fades out from there.
    const bool missed = model.landingMissed();
    // The time may be absent at this point, hence the test before it is read; the return below
    // covers that case.
    const double opacity = missed && flightMs ? envelopeMissedLandingOpacity(*flightMs) : 1;
    if (!flightMs || !view) {
        return;
    }
    QPainter painter(this);
    if (!_form.isNull() && _formOpacity > 0) {
        painter.setOpacity(_formOpacity);
        painter.drawPixmap(_formAt, _form);
    }
    // A card that has faded out ends the frame only after the form's picture is drawn, as the two
    // fade separately.
    if (opacity <= 0) {
        return;
    }
    // The pose stops at the hold while the fade above keeps reading the running time.
    const double t = missed ? std::min(*flightMs, kEnvelopeSendingHoldMs) : *flightMs;
    painter.setRenderHint(QPainter::Antialiasing);
    // Replaces the form's opacity set above, which would otherwise carry over to the card.
    painter.setOpacity(opacity);
    const QRectF stage(mapFromGlobal(view->mapToGlobal(QPointF(0, 0))), QSizeF(view->size()));
    std::optional<QRectF> bubble;
    if (model.landed() && !model.landingMissed()) {
        if (const auto shown = envelopeFlights().bubbleRect(*model.landed())) {
            bubble = QRectF(mapFromGlobal(shown->topLeft()), shown->size());
        }
    }
    // Until a bubble can be found, the pose is worked out with a standard bubble size and no
    // landing place.
    const QSizeF bubbleSize = bubble ? bubble->size() : layout::envelopeBubbleSize(1.0);
    const EnvelopeSendingPose pose = envelopeSendingAt(t, stage, bubbleSize, bubble);
    const EnvelopeLooks looks = EnvelopeLooks::current();
    // The transforms below are set as absolute ones, so each is multiplied by this starting
    // transform to keep it.
    const QTransform base = painter.transform();

    // Runs either inside the card's painting or after it, so it sets its whole transform rather
    // than adding to the one in force. Opacities are multiplied into the current one, which keeps
    // the fade of a missed landing.
    const auto paintPaper = [&](QPainter& on) {
        on.save();
        const QSizeF size = pose.paperSize;
        QTransform placed;
        placed.translate(pose.paperAt.x(), pose.paperAt.y());
        placed.scale(pose.paperScale, pose.paperScale);
        const QTransform lean =
            envelopeLean(QPointF(size.width() / 2, size.height() / 2), pose.paperLean, 900);
        // QTransform products apply from left to right: the paper leans in its own coordinates
        // first, then is scaled and moved.
        const QTransform toLayer = lean * placed;
        const QPainterPath paper = roundedBox(size, 24, pose.paperBottomRadius);
        if (pose.paperShadow > 0) {
            // A soft shadow under the rising paper, lifted with it.
            on.save();
            on.setTransform(toLayer * base);
            on.setOpacity(on.opacity() * pose.paperShadow);
            paintShadows(on, RoundedRectBorder{24}, QRectF(QPointF(0, 0), size),
                         {BoxShadow{QColor::fromRgba(0x731E0006), QPointF(0, 24), 60, 0}});
            on.restore();
        }
        // The clip path is already in layer coordinates, so it is set under the base transform;
        // the later change of transform does not move it. A clip already in force is narrowed, not
        // dropped. The shadow comes before this, or it would be cut off at the paper's edge.
        on.setTransform(base);
        on.setClipPath(keptOnSheet(toLayer.map(paper), stage),
                       on.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        if (_paper.isNull()) {
            on.fillRect(stage, designColors().palette().surface);
        } else {
            // The filled-in form itself folds into the envelope.
            on.setTransform(toLayer * base);
            on.setRenderHint(QPainter::SmoothPixmapTransform);
            on.drawPixmap(QRectF(QPointF(0, 0), size), _paper, QRectF(_paper.rect()));
        }
        on.restore();
    };

    // The card at width 178, placed, turned, leaned and squashed.
    const QRectF card = pose.card;
    const double w = EnvelopeShape::kDesignWidth;
    // The height keeps the card's proportions: a card of 89 by 120 is laid out as 178 by 240 and
    // drawn at scale 0.5. The lower bound of 1 avoids dividing by a zero width.
    const double h = w * card.height() / std::max(1.0, card.width());
    // These calls reach a point in reverse order: it is rotated about the card's centre first and
    // moved to its place last.
    QTransform placed;
    placed.translate(card.left(), card.top());
    placed.scale(card.width() / w, card.width() / w);
    placed.translate(w / 2, h / 2);
    placed.rotate(pose.rotation);
    const double q = pose.squash;
    // The origin is put at the middle of the bottom edge for the squash, so that edge stays put
    // while the card flattens: at q = 0.1 it is 1.06 times as wide and 0.9 times as high. The
    // origin then moves to the centre for the lean, where the rotation expects it.
    const QTransform inner =
        QTransform::fromTranslate(-w / 2, -h) * QTransform::fromScale(1 + 0.6 * q, 1 - q) *
        QTransform::fromTranslate(0, h / 2) * envelopeLean(QPointF(0, 0), pose.lean, 900);
    EnvelopeCardParts parts;
    parts.look = EnvelopeLook::lerp(looks.emblem, looks.sealed, pose.look);
    parts.turn = pose.turn;
    // The lambdas in parts refer to locals of this frame, so parts must not be kept beyond it.
    parts.seal = [&](QPainter& on, const QRectF& box) {
        on.save();
        on.translate(box.center());
        const QRectF square(-box.width() / 2, -box.height() / 2, box.width(), box.height());
        if (pose.ringOpacity > 0) {
            on.save();
            on.scale(pose.ringScale, pose.ringScale);
            on.setOpacity(on.opacity() * pose.ringOpacity);
            // The pen is divided by the scale so that the line stays 2 wide: at a scale of 1.6 it
            // is 1.25 before scaling.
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
        envelope = Envelope::of(*model.created(), vexo::clock().now(), model.created()->ownerUid());
    }
    if (envelope && pose.captionOpacity > 0) {
        _caption.setText(envelopeCaptionOf(envelope, currentLanguage().texts()));
        parts.child = [&](QPainter& on, const QRectF& box) {
            on.save();
            on.setOpacity(on.opacity() * pose.captionOpacity);
            _caption.paint(on, box, parts.look);
            on.restore();
        };
    }
    // Paper inside the card is handed over as its letter, so the card decides what covers it;
    // otherwise it is painted last, over the card.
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

} // namespace tovik
