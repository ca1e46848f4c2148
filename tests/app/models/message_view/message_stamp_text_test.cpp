/*
 * Checks the small stamp that goes with a message: its words, its status icon and the space it
 * takes. One function turns the send time, edit time and a flag into text, another picks an icon
 * per status, and a third measures that text for incoming and own messages. They are tested apart,
 * so no state passes between them.
 */
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/models/message_view/message_stamp_text.h"

#include <QDateTime>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

const AppLocalizationsEn en;
const AppLocalizationsZh zh;

// QDateTime reads the date and time in the machine's zone, so 9:05 comes back as 09:05 without
// fixing a zone.
std::int64_t localTime(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 7), QTime(hour, minute)).toMSecsSinceEpoch();
}

TEST(MessageStampTextTest, ClockTimeEditMarkAndHistoryStart) {
    MessageStamp stamp{localTime(9, 5), std::nullopt, false};
    EXPECT_EQ(MessageStampText::text(stamp, en), QStringLiteral("09:05"));
    stamp.editedAt = localTime(9, 7);
    EXPECT_EQ(MessageStampText::text(stamp, en), QStringLiteral("edited 09:05"));
    // The edit mark is the same word in both languages.
    EXPECT_EQ(MessageStampText::text(stamp, zh), QStringLiteral("edited 09:05"));
    EXPECT_EQ(MessageStampText::text({localTime(23, 59), std::nullopt, false}, en),
              QStringLiteral("23:59"));

    // With the flag set the word replaces the clock time, and unlike the edit mark it is
    // translated.
    const MessageStamp old{localTime(9, 5), std::nullopt, true};
    EXPECT_EQ(MessageStampText::text(old, en), QStringLiteral("Pinned"));
    EXPECT_EQ(MessageStampText::text(old, zh), QStringLiteral("置顶"));
}

TEST(MessageStampTextTest, StatusGlyphs) {
    struct Case {
        MessageStatus status;
        char32_t codePoint;
    };
    // Delivered and seen share a code point, so the icon alone does not tell them apart.
    const Case cases[] = {
        {MessageStatus::made, 0xEB6E},      {MessageStatus::sent, 0xEB73},
        {MessageStatus::delivered, 0xEB69}, {MessageStatus::seen, 0xEB69},
        {MessageStatus::failed, 0xEB59},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageStampText::statusGlyph(c.status).codePoint, c.codePoint)
            << static_cast<int>(c.status);
    }
}

TEST(MessageStampTextTest, OwnStampsMakeRoomForTheGlyph) {
    const TextStyle style = designText().footnote;
    const QString text = QStringLiteral("edited 09:05");
    const QSizeF incoming = MessageStampText::measure(text, style, false);
    const QSizeF own = MessageStampText::measure(text, style, true);
    EXPECT_NEAR(incoming.width(), QFontMetricsF(style.font()).horizontalAdvance(text), 0.01);
    // A font that measured as zero would pass the comparison above, so a plain lower bound is
    // checked too.
    EXPECT_GT(incoming.width(), 40);
    EXPECT_DOUBLE_EQ(own.width(), incoming.width() + 16);
    EXPECT_DOUBLE_EQ(own.height(), style.lineHeight());
    EXPECT_DOUBLE_EQ(incoming.height(), 18);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
