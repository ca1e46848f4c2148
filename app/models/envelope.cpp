/*
 * Derives how one user sees a red packet from its record, a moment and the user's id, and formats
 * amounts in cents. `Envelope::of` picks the state once and stores it beside copies of the record,
 * so the accessors never recompute it.
 */
#include "app/models/envelope.h"

#include <algorithm>
#include <utility>

namespace tovik {
namespace {

// 9999-12-31T23:59:59.999Z.
constexpr std::int64_t kLatestFinishTime = 253'402'300'799'999;

} // namespace

// Does not tell an absent time from a real one; callers check `hasFinishedAt` first.
std::int64_t envelopeFinishTime(const proto::Lottery& lottery) {
    return std::clamp<std::int64_t>(lottery.finishedAt(), 0, kLatestFinishTime);
}

Envelope::Envelope(proto::Lottery lottery, proto::LotteryRedPacket redPacket, EnvelopeState state)
    : _lottery(std::move(lottery)), _redPacket(std::move(redPacket)), _state(state) {}

bool Envelope::allClaimed() const {
    return _redPacket.drawnCount() >= _lottery.total();
}

std::optional<Envelope> Envelope::of(const proto::Lottery& lottery, const QDateTime& now,
                                     std::int64_t myUid) {
    const auto* packet = std::get_if<proto::LotteryContentRedPacket>(&lottery.content());
    if (packet == nullptr) {
        return std::nullopt;
    }
    const proto::LotteryRedPacket& redPacket = packet->redPacket;
    const bool allDrawn = redPacket.drawnCount() >= lottery.total();
    // The finishing millisecond itself already counts as finished; without a finish time the
    // envelope never does.
    const bool finished =
        lottery.hasFinishedAt() && now.toMSecsSinceEpoch() >= envelopeFinishTime(lottery);

    EnvelopeState state = EnvelopeSent{};
    // The user's own share is tested first, so a claimed envelope stays claimed after it finishes
    // or empties.
    if (redPacket.hasMyShare()) {
        state = EnvelopeClaimed{redPacket.myShare().amount()};
    } else if (myUid != lottery.ownerUid() || redPacket.includeSender()) {
        // Tested before the time, so an envelope that is both empty and finished is missed, not
        // expired.
        if (allDrawn) {
            state = EnvelopeMissed{};
        } else if (finished) {
            state = EnvelopeExpired{};
        } else {
            state = EnvelopeUnclaimed{};
        }
    } else if (finished && !allDrawn) {
        state = EnvelopeExpired{};
    }
    return Envelope(lottery, redPacket, state);
}

QString formatCents(std::int64_t cents) {
    const bool negative = cents < 0;
    // Unsigned so that the most negative amount has a magnitude too.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                             : static_cast<std::uint64_t>(cents);
    // The sign is written separately because -5 / 100 would lose it: -5 gives "-0.05", and the
    // padding keeps 5 from reading as "0.5".
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(static_cast<unsigned>(magnitude % 100), 2, 10, QLatin1Char('0'));
}

} // namespace tovik
