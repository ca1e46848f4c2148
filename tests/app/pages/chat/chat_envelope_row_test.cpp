// An envelope bubble in the chat turns expired when its time runs out, however far off that is:
// the row's expiry timer runs on the real Qt timers, which chain waits that one QTimer cannot
// hold, over a fake clock that the test moves.

#include "app/l10n/current_l10n.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_section_views.h"
#include "tests/support/fake_time.h"
#include "tests/support/run_task.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <gtest/gtest.h>
#include <limits>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kOwner = 2;

proto::Lottery runningEnvelope(std::int64_t finishedAt, std::int32_t drawn = 0) {
    proto::LotteryRedPacket packet;
    packet.setTitle(QStringLiteral("Month's end"));
    packet.setRandom(true);
    packet.setDrawnCount(drawn);
    proto::Lottery lottery;
    lottery.setOwnerUid(kOwner);
    lottery.setTotal(3);
    lottery.setFinishedAt(finishedAt);
    lottery.setContent(proto::LotteryContentRedPacket{packet});
    return lottery;
}

void runChatLoopFor(std::chrono::milliseconds span) {
    vexo::QtTimers real;
    bool over = false;
    auto marker = real.oneShot(span, [&] { over = true; });
    ASSERT_TRUE(test::waitUntil([&] { return over; }));
}

// Row settings for `viewer` in a group chat whose envelope record is `lottery`, answered at once.
ChatRowSettings followingEnvelope(std::shared_ptr<const proto::Lottery> lottery,
                                  std::int64_t viewer) {
    ChatRowSettings settings;
    settings.ownUid = viewer;
    settings.group = true;
    settings.envelopes.follow = [lottery](const QString&, std::int64_t,
                                          std::function<void(ChatEnvelopeHooks::Lottery)> changed) {
        changed(lottery);
        return vexo::Unsubscribe([] {});
    };
    return settings;
}

// The owner's envelope message `id`, sent at `timestamp`.
Message envelopeMessage(std::int64_t id, std::int64_t timestamp) {
    Message message;
    message.id = id;
    message.sender = std::make_shared<Member>(kOwner, QStringLiteral("Ann"));
    message.content.envelope = MessageEnvelope{QStringLiteral("G-1"), id};
    message.stamp.timestamp = timestamp;
    return message;
}

TEST(ChatEnvelopeRowTest, AnEnvelopeThatEndsInThirtyDaysTurnsExpiredThenAndNotBefore) {
    test::FakeTime time;
    vexo::QtTimers chained(time, 1ms);
    const vexo::ScopedTimeSources sources(time, chained, time);
    constexpr auto kThirtyDays = std::chrono::milliseconds(24h * 30);
    const auto lottery = std::make_shared<const proto::Lottery>(
        runningEnvelope(time.now().toMSecsSinceEpoch() + kThirtyDays.count()));

    const ChatRowSettings settings = followingEnvelope(lottery, kMe); // the row reads it later
    ChatEnvelopeRow row(settings);
    row.showSection(std::make_shared<MessageSection>(
        envelopeMessage(7, time.now().toMSecsSinceEpoch()), MessageStatus::sent));
    const auto face = [&] { return envelopeFaceKind(row.bubble()->envelope()); };
    ASSERT_EQ(face(), EnvelopeFaceKind::unclaimed);
    EXPECT_TRUE(row.expiryArmed());

    runChatLoopFor(10ms);
    EXPECT_EQ(face(), EnvelopeFaceKind::unclaimed) << "not at once";
    time.advance(kThirtyDays - 1s);
    runChatLoopFor(10ms);
    EXPECT_EQ(face(), EnvelopeFaceKind::unclaimed) << "a second early";

    time.advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return face() == EnvelopeFaceKind::expired; }));
    EXPECT_FALSE(row.expiryArmed());
}

// The timers the row starts, each started on the timers it stands in front of.
class CountingTimers final : public vexo::Timers {
public:
    explicit CountingTimers(vexo::Timers& timers) : _timers(timers) {}

    vexo::TimerPtr oneShot(vexo::Duration delay, std::function<void()> callback) override {
        ++started;
        return _timers.oneShot(delay, std::move(callback));
    }
    vexo::TimerPtr periodic(vexo::Duration interval, std::function<void()> callback) override {
        ++started;
        return _timers.periodic(interval, std::move(callback));
    }

    int started = 0;

private:
    vexo::Timers& _timers;
};

// A service may write any finish time. One near the largest it can write leaves the envelope
// running on a timer that does not fall due within a year (never one that falls due at once and is
// started again for as long as the bubble shows); one before the epoch leaves it over, untimed.
TEST(ChatEnvelopeRowTest, AFinishTimeAtTheEndsOfTheClockArmsAtMostOnce) {
    test::FakeTime time;
    vexo::QtTimers chained(time, 1ms);
    CountingTimers counted(chained);
    const vexo::ScopedTimeSources sources(time, counted, time);
    constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* why;
        std::int64_t finishedAt;
        std::int64_t viewer;
        std::int32_t drawn;
        EnvelopeFaceKind face;
        bool armed;
    };
    const Case cases[] = {
        {"the latest time, seen by a member", kLatest, kMe, 0, EnvelopeFaceKind::unclaimed, true},
        {"just before it, seen by its owner", kLatest - 1, kOwner, 1, EnvelopeFaceKind::sent, true},
        {"the earliest time, seen by a member", kEarliest, kMe, 0, EnvelopeFaceKind::expired,
         false},
        {"the earliest time, all drawn, seen by its owner", kEarliest, kOwner, 3,
         EnvelopeFaceKind::sent, false},
        {"the epoch, seen by its owner", 0, kOwner, 3, EnvelopeFaceKind::sent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto lottery =
            std::make_shared<const proto::Lottery>(runningEnvelope(c.finishedAt, c.drawn));
        const ChatRowSettings settings = followingEnvelope(lottery, c.viewer);
        ChatEnvelopeRow row(settings);
        row.showSection(std::make_shared<MessageSection>(
            envelopeMessage(9, time.now().toMSecsSinceEpoch()), MessageStatus::sent));
        runChatLoopFor(20ms);
        counted.started = 0;
        time.advance(24h * 365);
        runChatLoopFor(20ms);
        EXPECT_EQ(envelopeFaceKind(row.bubble()->envelope()), c.face);
        EXPECT_EQ(row.expiryArmed(), c.armed);
        EXPECT_EQ(counted.started, 0) << "a timer fell due and was started again";
    }
}

// Leaves the process in English however the test ends.
struct EnglishAfterwards {
    ~EnglishAfterwards() { currentLanguage().setLocale(UiLocale{QStringLiteral("en")}); }
};

// The card's words follow a language switch made while the chat shows, as the rest of the
// screen does.
TEST(ChatEnvelopeRowTest, ALanguageSwitchRewordsTheShownCard) {
    const EnglishAfterwards english;
    test::FakeTime time;
    const vexo::ScopedTimeSources sources(time, time, time);
    struct Case {
        const char* why;
        std::int64_t finishedAt;
        QString englishOutcome;
        QString chineseOutcome;
    };
    const std::int64_t now = time.now().toMSecsSinceEpoch();
    const Case cases[] = {
        {"running", now + 60'000, QStringLiteral("Tap to open"), QStringLiteral("点击拆开")},
        {"expired", now - 60'000, QStringLiteral("Expired"), QStringLiteral("已过期")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        const auto lottery = std::make_shared<const proto::Lottery>(runningEnvelope(c.finishedAt));
        ChatRowSettings settings = followingEnvelope(lottery, kMe);
        settings.group = false;
        ChatEnvelopeRow row(settings);
        row.showSection(
            std::make_shared<MessageSection>(envelopeMessage(8, now), MessageStatus::sent));
        const auto outcome = [&] { return row.bubble()->caption().outcome.value_or(QString()); };
        ASSERT_EQ(outcome(), c.englishOutcome);

        currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
        EXPECT_EQ(outcome(), c.chineseOutcome);
        EXPECT_EQ(row.bubble()->caption().title, QStringLiteral("Month's end"));

        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        EXPECT_EQ(outcome(), c.englishOutcome);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
