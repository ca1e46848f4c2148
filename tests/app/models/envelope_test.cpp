/*
 * Checks how an Envelope view is derived from a lottery message, a moment in time and the id of
 * the user looking at it. Small descriptions are turned into messages by one helper, and a table
 * pairs them with the expected state. Other tests cover envelopes without an end time, lotteries
 * that are not red packets, and the formatting of amounts in cents.
 */
#include "app/models/envelope.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kOwner = 2;
constexpr std::int64_t kNow = 1'700'000'000'000;

// The defaults describe a running envelope of another user with 3 shares, none drawn and no end
// time. A case names only the fields in which it differs from that.
struct Draw {
    std::int64_t owner = kOwner;
    bool includeSender = false;
    std::optional<std::int64_t> myShare;
    int drawn = 0;
    int total = 3;
    std::optional<std::int64_t> finishedAt;
};

proto::Lottery lottery(const Draw& draw) {
    proto::LotteryRedPacket packet;
    packet.setTitle(QStringLiteral("恭喜发财"));
    packet.setIncludeSender(draw.includeSender);
    packet.setDrawnCount(draw.drawn);
    // The share is left unset when there is none, since its presence is what makes the envelope
    // count as claimed. An amount of 0 would not mean the same.
    if (draw.myShare) {
        proto::LotteryRedPacketShare share;
        share.setUid(static_cast<std::int32_t>(kMe));
        share.setAmount(*draw.myShare);
        packet.setMyShare(share);
    }
    proto::Lottery out;
    out.setOwnerUid(static_cast<std::int32_t>(draw.owner));
    out.setTotal(draw.total);
    if (draw.finishedAt) {
        out.setFinishedAt(*draw.finishedAt);
    }
    out.setContent(proto::LotteryContentRedPacket{packet});
    return out;
}

TEST(EnvelopeTest, StateForTheSignedInUser) {
    const std::int64_t past = kNow - 1;
    struct Case {
        const char* why;
        Draw draw;
        std::int64_t me;
        EnvelopeState state;
    };
    // The order of precedence for a member is own share, all shares drawn, end time reached, and
    // otherwise unclaimed. Counts above the total are accepted as gone (4 of 3), and the end time
    // itself already counts as finished. An owner who may not draw sees the envelope as sent, also
    // when it is fully drawn after its end. It expires for the owner only with shares left over.
    const Case cases[] = {
        {"a member may draw", {}, kMe, EnvelopeUnclaimed{}},
        {"drawn shows the share", {.myShare = 123}, kMe, EnvelopeClaimed{123}},
        {"drawn wins over finished and gone",
         {.myShare = 5, .drawn = 3, .finishedAt = past},
         kMe,
         EnvelopeClaimed{5}},
        {"every share gone", {.drawn = 3}, kMe, EnvelopeMissed{}},
        {"gone wins over finished", {.drawn = 4, .finishedAt = past}, kMe, EnvelopeMissed{}},
        {"finished with shares left", {.drawn = 1, .finishedAt = past}, kMe, EnvelopeExpired{}},
        {"finishes at its very moment", {.finishedAt = kNow}, kMe, EnvelopeExpired{}},
        {"not yet finished", {.finishedAt = kNow + 1}, kMe, EnvelopeUnclaimed{}},
        {"owner while running", {}, kOwner, EnvelopeSent{}},
        {"owner once all drawn", {.drawn = 3, .finishedAt = past}, kOwner, EnvelopeSent{}},
        {"owner finished with shares left", {.finishedAt = past}, kOwner, EnvelopeExpired{}},
        {"an owner who may draw is a member", {.includeSender = true}, kOwner, EnvelopeUnclaimed{}},
        {"an owner who may draw misses out",
         {.includeSender = true, .drawn = 3},
         kOwner,
         EnvelopeMissed{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto envelope =
            Envelope::of(lottery(c.draw), QDateTime::fromMSecsSinceEpoch(kNow), c.me);
        // An empty result must stop the test before it is dereferenced below.
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope->state(), c.state);
    }
}

TEST(EnvelopeTest, WithoutAnEndTimeItNeverExpires) {
    const auto envelope =
        Envelope::of(lottery({.drawn = 1}), QDateTime::fromMSecsSinceEpoch(kNow * 10), kOwner);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->state(), EnvelopeState{EnvelopeSent{}});
    EXPECT_EQ(envelope->title(), QStringLiteral("恭喜发财"));
    EXPECT_FALSE(envelope->allClaimed());
    // Whether all shares are claimed follows from the counts alone, 3 of 3 here, so an invalid
    // date does no harm.
    EXPECT_TRUE(Envelope::of(lottery({.drawn = 3}), QDateTime(), kMe)->allClaimed());
}

TEST(EnvelopeTest, OnlyRedPacketsHaveAView) {
    proto::Lottery other = lottery({});
    other.setContent(proto::LotteryContentNone{});
    // Other kinds of content give an empty optional, so callers have to check before they use the
    // view.
    EXPECT_FALSE(Envelope::of(other, QDateTime::fromMSecsSinceEpoch(kNow), kMe));
    EXPECT_EQ(Envelope::of(lottery({}), QDateTime(), kMe)->redPacket().title(),
              QStringLiteral("恭喜发财"));
}

TEST(EnvelopeTest, CentsWithTwoDecimals) {
    // The part after the point is padded to two digits, so 5 cents become 0.05 and not 0.5. The
    // largest amount does not fit in 32 bits, so the calculation has to stay in 64.
    EXPECT_EQ(formatCents(1234), QStringLiteral("12.34"));
    EXPECT_EQ(formatCents(5), QStringLiteral("0.05"));
    EXPECT_EQ(formatCents(100), QStringLiteral("1.00"));
    EXPECT_EQ(formatCents(0), QStringLiteral("0.00"));
    EXPECT_EQ(formatCents(123456789012), QStringLiteral("1234567890.12"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
