#pragma once

#include "app/core/design/palette.h"
#include "app/l10n/app_localizations.h"
#include "app/models/envelope.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovik {

// What a bubble shows of an envelope; `notLoaded` while its record has not arrived.
enum class EnvelopeFaceKind { notLoaded, sent, unclaimed, expired, missed, claimed };

EnvelopeFaceKind envelopeFaceKind(const std::optional<Envelope>& envelope);

// The face of an envelope card: its colours, the stamp's glyph, and whether it is still sealed
// (a shadow under it) and still has its flap (gone once the user drew a share).
struct EnvelopeFace {
    EnvelopeLook look;
    QString stamp;
    bool sealed = true;
    bool flap = true;

    double shadowWeight() const { return sealed ? 1 : 0; }
    double flapWeight() const { return flap ? 1 : 0; }
};

// The looks of the envelope screens by role, from the palette.
struct EnvelopeLooks {
    EnvelopeLook sealed;
    EnvelopeLook opened;
    EnvelopeLook missed;
    EnvelopeLook sheet;
    EnvelopeLook noWin;
    EnvelopeLook emblem;

    static EnvelopeLooks current();
};

EnvelopeFace envelopeFaceOf(EnvelopeFaceKind kind, const EnvelopeLooks& looks);

// The two lines of a card's caption: the title ("Red envelope" while not loaded; an empty
// title stays empty) and the outcome line (none while not loaded).
struct EnvelopeCaptionText {
    QString title;
    std::optional<QString> outcome;
    bool amount = false;
};
EnvelopeCaptionText envelopeCaptionOf(const std::optional<Envelope>& envelope,
                                      const AppLocalizations& texts);

// What the draw sheet's letter and the note under the card say for a finished draw: a win
// shows "You received" over the amount (which counts up) and the off-platform note; anything
// else shows the empty glyph over its outcome line, with the all-claimed note for a miss only.
struct EnvelopeLetterText {
    bool won = false;
    QString head;
    // The line under the empty glyph; none for a win.
    std::optional<QString> outcome;
    std::optional<QString> note;
};
EnvelopeLetterText envelopeLetterOf(const Envelope& result, const AppLocalizations& texts);

// Whether changing from one envelope to the other turns the face: its kind or its title
// changed (a new claimed amount alone does not).
bool envelopeFaceChanges(const std::optional<Envelope>& from, const std::optional<Envelope>& to);

// After how many milliseconds a bubble of `lottery` must be looked at again because it
// expires: only unclaimed and sent envelopes that have not finished yet.
std::optional<std::int64_t> envelopeExpiryDelay(const proto::Lottery& lottery, const QDateTime& now,
                                                std::int64_t myUid);

} // namespace tovik
