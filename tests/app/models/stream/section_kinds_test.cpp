/*
 * Checks what sections built from messages, system lines and a removal notice report to the
 * stream: a height, a day key and a run. A height is a guess from the content until a measured
 * size is stored, and the measured one then wins. Day keys come from local time, and a run needs
 * both the same sender and the same day, so the tests place timestamps on either side of midnight.
 */
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tovik;

namespace {
namespace TOVIK_UNITY_ID {

std::int64_t atTime(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Each call makes a new Member, so two messages of one sender share only the id. The run checks
// below therefore depend on comparing ids, not pointers.
Message messageOf(std::int64_t sender, std::int64_t time, MessageContent content) {
    Message m;
    m.sender = std::make_shared<Member>(sender, QStringLiteral("Member %1").arg(sender));
    m.content = std::move(content);
    m.stamp.timestamp = time;
    return m;
}

TEST(SectionKinds, MessagesEstimateTheirHeightByContent) {
    const Rich text(QStringLiteral("hello"));
    const Asset photo{.type = AssetType::photo};
    const MessageEnvelope envelope{QStringLiteral("d1"), 5};
    struct Case {
        const char* name;
        MessageContent content;
        double expected;
    };
    const double envelopeHeight = MessageSection::envelopeHeight(1.0);
    // A caption adds the text height to the photo height, 227 + 48 = 275, and empty content counts
    // as 0.
    const std::vector<Case> cases{
        {"text", {.rich = text}, 48},
        {"photo with a caption", {.rich = text, .asset = photo}, 275},
        {"photo alone", {.asset = photo}, 227},
        {"envelope", {.envelope = envelope}, envelopeHeight},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSection section(messageOf(1, atTime(7, 9, 0), c.content), MessageStatus::sent);
        EXPECT_EQ(section.minHeight(), c.expected);
        EXPECT_EQ(section.height(), c.expected);
        section.measured = QSizeF(400, 61);
        EXPECT_EQ(section.height(), 61);
    }
    EXPECT_GT(envelopeHeight, 8);
}

TEST(SectionKinds, RunsJoinOneSenderOnOneDayOnly) {
    const MessageContent text{.rich = Rich(QStringLiteral("hi"))};
    MessageSection before(messageOf(1, atTime(7, 23, 59), text), MessageStatus::seen);
    MessageSection after(messageOf(1, atTime(8, 0, 1), text), MessageStatus::seen);
    MessageSection later(messageOf(1, atTime(8, 0, 5), text), MessageStatus::seen);
    MessageSection other(messageOf(2, atTime(8, 0, 6), text), MessageStatus::seen);
    // Same day as the message before it, at 00:02, so the failed run checks come from its having
    // no run and not from the date.
    SystemSection line(9, QStringLiteral("Anna joined"), std::nullopt, false, atTime(8, 0, 2));
    EXPECT_NE(before.key(), after.key());
    EXPECT_FALSE(before.sameRun(after));
    EXPECT_TRUE(after.sameRun(later));
    EXPECT_FALSE(later.sameRun(other));
    EXPECT_FALSE(after.sameRun(line));
    EXPECT_FALSE(line.sameRun(after));
    EXPECT_EQ(line.run(), std::nullopt);
    EXPECT_EQ(line.minHeight(), 32);
}

TEST(SectionKinds, TheRemovalNoticeOpensADayOfItsOwn) {
    const MessageContent text{.rich = Rich(QStringLiteral("hi"))};
    StreamController stream;
    stream.addToHistory({std::make_shared<MessageSection>(messageOf(1, atTime(6, 12, 0), text),
                                                          MessageStatus::seen)});
    auto notice = std::make_shared<RemovedSection>(
        QStringLiteral("You were removed from this group"), atTime(7, 9, 30));
    stream.addToPresent({notice});
    EXPECT_NE(notice->key(), stream.history()[0]->key());
    // The key is the local midnight of the notice's own day, 7 March, and not its 09:30 timestamp.
    EXPECT_EQ(notice->key(), QDate(2026, 3, 7).startOfDay().toMSecsSinceEpoch());
}

} // namespace TOVIK_UNITY_ID
} // namespace
