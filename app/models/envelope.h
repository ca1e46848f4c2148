#pragma once

#include "shared/proto/messages/common_data.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace tovik {

// May draw, has not drawn, shares are left and the envelope runs.
struct EnvelopeUnclaimed {
    friend bool operator==(const EnvelopeUnclaimed&, const EnvelopeUnclaimed&) = default;
};
// Has drawn `amount` cents.
struct EnvelopeClaimed {
    std::int64_t amount = 0;
    friend bool operator==(const EnvelopeClaimed&, const EnvelopeClaimed&) = default;
};
// May draw, has not drawn, and every share is gone.
struct EnvelopeMissed {
    friend bool operator==(const EnvelopeMissed&, const EnvelopeMissed&) = default;
};
// Has not drawn (or is the owner who may not) and the envelope finished with shares left.
struct EnvelopeExpired {
    friend bool operator==(const EnvelopeExpired&, const EnvelopeExpired&) = default;
};
// The owner who may not draw, while the envelope runs or once every share is drawn.
struct EnvelopeSent {
    friend bool operator==(const EnvelopeSent&, const EnvelopeSent&) = default;
};

using EnvelopeState =
    std::variant<EnvelopeUnclaimed, EnvelopeClaimed, EnvelopeMissed, EnvelopeExpired, EnvelopeSent>;

// A red envelope as the signed-in user sees it at one moment. It does not follow later changes
// of the record: callers build a new one.
class Envelope {
public:
    // Nothing when the lottery is not a red packet.
    static std::optional<Envelope> of(const proto::Lottery& lottery, const QDateTime& now,
                                      std::int64_t myUid);

    const proto::Lottery& lottery() const { return _lottery; }
    const proto::LotteryRedPacket& redPacket() const { return _redPacket; }
    const EnvelopeState& state() const { return _state; }

    QString title() const { return _redPacket.title(); }
    bool allClaimed() const;

private:
    Envelope(proto::Lottery lottery, proto::LotteryRedPacket redPacket, EnvelopeState state);

    proto::Lottery _lottery;
    proto::LotteryRedPacket _redPacket;
    EnvelopeState _state;
};

// When the envelope finishes, in milliseconds since the epoch: the time the service wrote, held
// between the epoch and the end of the year 9999. A time past either end means the same to every
// reader (long over, or not in any lifetime), and arithmetic on the held time cannot overflow.
std::int64_t envelopeFinishTime(const proto::Lottery& lottery);

// An amount in cents with two decimals: 1234 -> "12.34".
QString formatCents(std::int64_t cents);

} // namespace tovik
