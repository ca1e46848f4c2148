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

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kOwner = 2;

proto::Lottery runningEnvelope(std::int64_t finishedAt) {
    proto::LotteryRedPacket packet;
    packet.setTitle(QStringLiteral("Month's end"));
    packet.setRandom(true);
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

TEST(ChatEnvelopeRowTest, AnEnvelopeThatEndsInThirtyDaysTurnsExpiredThenAndNotBefore) {
    test::FakeTime time;
    vexo::QtTimers chained(time, 1ms);
    const vexo::ScopedTimeSources sources(time, chained, time);
    constexpr auto kThirtyDays = std::chrono::milliseconds(24h * 30);
    const auto lottery = std::make_shared<const proto::Lottery>(
        runningEnvelope(time.now().toMSecsSinceEpoch() + kThirtyDays.count()));

    ChatRowSettings settings;
    settings.ownUid = kMe;
    settings.group = true;
    settings.envelopes.follow = [&](const QString&, std::int64_t,
                                    std::function<void(ChatEnvelopeHooks::Lottery)> changed) {
        changed(lottery);
        return vexo::Unsubscribe([] {});
    };
    Message message;
    message.id = 7;
    message.sender = std::make_shared<Member>(kOwner, QStringLiteral("Ann"));
    message.content.envelope = MessageEnvelope{QStringLiteral("G-1"), 7};
    message.stamp.timestamp = time.now().toMSecsSinceEpoch();
    ChatEnvelopeRow row(settings);
    row.showSection(std::make_shared<MessageSection>(message, MessageStatus::sent));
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
        ChatRowSettings settings;
        settings.ownUid = kMe;
        settings.envelopes.follow = [&](const QString&, std::int64_t,
                                        std::function<void(ChatEnvelopeHooks::Lottery)> changed) {
            changed(lottery);
            return vexo::Unsubscribe([] {});
        };
        Message message;
        message.id = 8;
        message.sender = std::make_shared<Member>(kOwner, QStringLiteral("Ann"));
        message.content.envelope = MessageEnvelope{QStringLiteral("G-1"), 8};
        message.stamp.timestamp = now;
        ChatEnvelopeRow row(settings);
        row.showSection(std::make_shared<MessageSection>(message, MessageStatus::sent));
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
