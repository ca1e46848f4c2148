#include "app/models/bot_markup.h"

#include <QString>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using Type = TextSpanDecorationType;

const QString kNameEnd(QChar(0xE006));
const QString kTagEnd(QChar(0xE007));

// "@[name\uE006 1 \uE007](uid)".
QString markupMention(const QString& name, const QString& uid) {
    return QStringLiteral("@[") + name + kNameEnd + u'1' + kTagEnd + QStringLiteral("](") + uid +
           u')';
}

// Starts of markup that lead nowhere, followed by markup that does.
TEST(BotMarkupTest, MarkupAfterStartsThatLeadNowhereIsStillRead) {
    struct Case {
        const char* why;
        QString text;
        QString plain;
        TextSpanEntities entities;
    };
    const Case cases[] = {
        {"two mentions",
         markupMention(QStringLiteral("a"), QStringLiteral("5")) + u' ' +
             markupMention(QStringLiteral("b"), QStringLiteral("6")),
         QStringLiteral("@a @b"),
         {TextSpanEntity::mention(0, 2, 5), TextSpanEntity::mention(3, 5, 6)}},
        {"a name closed by a bracket, then a mention",
         QStringLiteral("@[x]") + markupMention(QStringLiteral("y"), QStringLiteral("7")),
         QStringLiteral("@[x]@y"),
         {TextSpanEntity::mention(4, 6, 7)}},
        {"a mention without its uid, then one with it",
         markupMention(QStringLiteral("x"), {}) +
             markupMention(QStringLiteral("z"), QStringLiteral("8")),
         QStringLiteral("@[x") + kNameEnd + u'1' + kTagEnd + QStringLiteral("]()@z"),
         {TextSpanEntity::mention(9, 11, 8)}},
        {"starts of mentions inside a name",
         markupMention(QStringLiteral("@[@[a"), QStringLiteral("9")),
         QStringLiteral("@@[@[a"),
         {TextSpanEntity::mention(0, 6, 9)}},
        {"a bold run, then stars that close nothing",
         QStringLiteral("a** b **c**"),
         QStringLiteral("a b c**"),
         {TextSpanEntity::decoration(1, 4, Type::bold)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const EntityText parsed = readBotMarkup(c.text).parsed;
        EXPECT_EQ(parsed.text, c.plain);
        EXPECT_EQ(parsed.entities, c.entities);
    }
}

// A bot that repeats what it is sent may send a text made to look like the start of its markup
// again and again: the reading looks at each unit a few times, however long the text.
TEST(BotMarkupTest, ReadsEachUnitAFewTimesWhateverTheText) {
    constexpr int kRepeats = 5'000;
    const QString digits(kRepeats, u'1');
    const QString opens = QStringLiteral("@[").repeated(kRepeats);
    const QString hostile[] = {
        opens,
        opens + QStringLiteral("x") + kNameEnd,
        opens + QStringLiteral("x") + kNameEnd + digits + kTagEnd + QStringLiteral("](") + digits,
        QStringLiteral("@[x]").repeated(kRepeats),
        QStringLiteral("**x").repeated(kRepeats),
        QStringLiteral("*").repeated(kRepeats),
    };
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.left(12).toStdString());
        const BotMarkup read = readBotMarkup(text);
        EXPECT_LE(read.unitsRead, 4 * text.size());
    }
    // Unclosed, the markup stays as it was written.
    EXPECT_EQ(readBotMarkup(opens).parsed.text, opens);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
