/*
 * Decides what an envelope's card, caption and letter show. `envelopeFaceKind` flattens the
 * optional envelope and its state into one enum, and the face, the caption, the change test and
 * the expiry delay build on it; the letter reads the state directly. The functions keep nothing
 * between calls, so a caller asks again when the record or the time has moved on.
 */
#include "app/models/envelopes/envelope_faces.h"

#include "app/core/design/design_colors.h"

namespace tovik {

EnvelopeFaceKind envelopeFaceKind(const std::optional<Envelope>& envelope) {
    if (!envelope) {
        return EnvelopeFaceKind::notLoaded;
    }
    // There is one overload per state and no catch-all, so a state added to `EnvelopeState` does
    // not compile until it is given a kind here.
    struct Kind {
        EnvelopeFaceKind operator()(const EnvelopeUnclaimed&) const {
            return EnvelopeFaceKind::unclaimed;
        }
        EnvelopeFaceKind operator()(const EnvelopeClaimed&) const {
            return EnvelopeFaceKind::claimed;
        }
        EnvelopeFaceKind operator()(const EnvelopeMissed&) const {
            return EnvelopeFaceKind::missed;
        }
        EnvelopeFaceKind operator()(const EnvelopeExpired&) const {
            return EnvelopeFaceKind::expired;
        }
        EnvelopeFaceKind operator()(const EnvelopeSent&) const { return EnvelopeFaceKind::sent; }
    };
    return std::visit(Kind{}, envelope->state());
}

EnvelopeLooks EnvelopeLooks::current() {
    const DesignColors& colors = designColors();
    const Palette& palette = colors.palette();
    // The values fill the fields by position and all share one type, so the compiler would not
    // notice a swap. Reordering the fields of `EnvelopeLooks` means reordering this list.
    return {palette.envelope,      palette.envelopeClaimed, colors.envelopeMissed(),
            palette.envelopeSheet, palette.envelopeShade,   palette.envelopeSending};
}

EnvelopeFace envelopeFaceOf(EnvelopeFaceKind kind, const EnvelopeLooks& looks) {
    switch (kind) {
    case EnvelopeFaceKind::notLoaded:
    case EnvelopeFaceKind::sent:
    case EnvelopeFaceKind::unclaimed:
        return {looks.sealed, QStringLiteral("福"), true, true};
    case EnvelopeFaceKind::expired:
    case EnvelopeFaceKind::missed:
        // The card counts as opened, so it has no shadow, but it keeps its flap because the user
        // drew nothing.
        return {looks.missed, QStringLiteral("—"), false, true};
    case EnvelopeFaceKind::claimed:
        return {looks.opened, QStringLiteral("開"), false, false};
    }
    // Reached only by a value outside the enum; with no default case, the compiler can still warn
    // about a kind the switch leaves out.
    return {looks.sealed, QStringLiteral("福"), true, true};
}

EnvelopeCaptionText envelopeCaptionOf(const std::optional<Envelope>& envelope,
                                      const AppLocalizations& texts) {
    if (!envelope) {
        return {texts.redEnvelope(), std::nullopt};
    }
    EnvelopeCaptionText caption{envelope->title(), std::nullopt};
    switch (envelopeFaceKind(envelope)) {
    case EnvelopeFaceKind::sent:
        caption.outcome = texts.envelopeSeeAllResults();
        break;
    case EnvelopeFaceKind::unclaimed:
        caption.outcome = texts.envelopeTapToOpen();
        break;
    case EnvelopeFaceKind::expired:
        caption.outcome = texts.envelopeExpired();
        break;
    case EnvelopeFaceKind::missed:
        caption.outcome = texts.envelopeBetterLuck();
        break;
    case EnvelopeFaceKind::claimed:
        // The kind was derived from this same state, so `std::get` finds the claimed alternative
        // and cannot throw.
        caption.outcome = texts.envelopeYouReceived(
            formatCents(std::get<EnvelopeClaimed>(envelope->state()).amount));
        caption.amount = true;
        break;
    // Already handled by the early return; listed so that the switch covers the whole enum.
    case EnvelopeFaceKind::notLoaded:
        break;
    }
    return caption;
}

EnvelopeLetterText envelopeLetterOf(const Envelope& result, const AppLocalizations& texts) {
    EnvelopeLetterText letter;
    if (std::holds_alternative<EnvelopeClaimed>(result.state())) {
        letter.won = true;
        letter.head = texts.envelopeLetterReceived();
        letter.note = texts.envelopePaidOffPlatform();
        return letter;
    }
    // Whatever is neither claimed nor missed reads as expired, so callers should pass a finished
    // draw: an unclaimed or sent envelope would get the expired line too.
    const bool missed = std::holds_alternative<EnvelopeMissed>(result.state());
    letter.head = texts.envelopeEmptyGlyph();
    letter.outcome = missed ? texts.envelopeBetterLuck() : texts.envelopeExpired();
    if (missed) {
        letter.note = texts.allEnvelopesClaimed();
    }
    return letter;
}

bool envelopeFaceChanges(const std::optional<Envelope>& from, const std::optional<Envelope>& to) {
    const auto title = [](const std::optional<Envelope>& envelope) {
        return envelope ? std::optional<QString>(envelope->title()) : std::nullopt;
    };
    // The title is compared as well because the kind can stay the same while the text changes.
    // Claimed 500 turning into claimed 700 under one title gives false.
    return envelopeFaceKind(from) != envelopeFaceKind(to) || title(from) != title(to);
}

std::optional<std::int64_t> envelopeExpiryDelay(const proto::Lottery& lottery, const QDateTime& now,
                                                std::int64_t myUid) {
    if (!lottery.hasFinishedAt()) {
        return std::nullopt;
    }
    const auto envelope = Envelope::of(lottery, now, myUid);
    const EnvelopeFaceKind kind = envelopeFaceKind(envelope);
    // A lottery that is not a red packet has no envelope, so its kind is notLoaded and it leaves
    // here too.
    if (kind != EnvelopeFaceKind::unclaimed && kind != EnvelopeFaceKind::sent) {
        return std::nullopt;
    }
    // With a finish at 10,000 and now at 9,250 the delay is 750. The finish time is clamped, which
    // keeps a far-off value from overflowing the subtraction.
    const std::int64_t remaining = envelopeFinishTime(lottery) - now.toMSecsSinceEpoch();
    // The kind alone does not rule this out: an owner who may not draw still sees a fully drawn
    // envelope as sent after its finish time.
    if (remaining <= 0) {
        return std::nullopt;
    }
    return remaining;
}

} // namespace tovik
