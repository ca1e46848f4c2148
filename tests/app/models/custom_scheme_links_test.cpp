#include "app/models/custom_scheme_links.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The pattern itself, run by a regular expression engine: "\b" before the first letter as a
// look-behind for an ASCII word character, "\S" as the white space and line terminators of a
// regular expression without Unicode mode.
QList<UrlMatch> byThePattern(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "(?<![A-Za-z0-9_])[a-zA-Z][a-zA-Z0-9+.\\-]*://"
        "[^\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
        "\\x{205F}\\x{3000}\\x{FEFF}]+"));
    QList<UrlMatch> links;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString link = match.captured();
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]}").contains(link.back())) {
            link.chop(1);
        }
        if (link.size() >= 4) {
            const auto start = static_cast<int>(match.capturedStart());
            links.append(
                UrlMatch{start, start + static_cast<int>(link.size()), link, UrlMatchKind::web});
        }
    }
    return links;
}

TEST(CustomSchemeLinksTest, FindsWhatThePatternFinds) {
    const char* const texts[] = {
        "open tovik://chat/1.",
        "(see app://x/y),",
        "a+b.c://x and z://y",
        "1a://x _a://x é://x",
        "a.a.a.a.a x://y",
        "a.b:/a.b://c",
        "ab:// x://yy",
        "a://b://c a://b",
        "abc://x))).,",
        "a://) and b://c]}",
        "a:",
        "a:/",
        "a://",
        "a://b",
        "ab1-2.x+y://z?q=1#f",
        "mailto:x@y and http://a.b/c?d=e&f=g#h",
        "a\u00A0b://c a\u3000://b x://\u200Bab",
        "链接tg://resolve?x=1。 then tg://x",
        "a.:// .a://b -a://b +a://b",
        "A1://b\tZ://y\nq://r\u2028s://t",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        EXPECT_EQ(findCustomSchemeLinks(text).links, byThePattern(text));
    }
}

// A message made to look like the start of a link again and again ("a.a.a.a...") is read in one
// pass: each unit a few times, however long the message.
TEST(CustomSchemeLinksTest, ReadsEachUnitAFewTimesWhateverTheText) {
    constexpr int kRepeats = 5'000;
    struct Case {
        const char* why;
        QString text;
        int links;
    };
    const Case cases[] = {
        {"scheme-like run, a link at the end",
         QStringLiteral("a.").repeated(kRepeats) + QStringLiteral(" x://y"), 1},
        {"one long run", QStringLiteral("ab+").repeated(kRepeats), 0},
        {"a run that ends the text at its colon", QStringLiteral("a").repeated(kRepeats) + u':', 0},
        {"schemes without an address", QStringLiteral("ab:// ").repeated(kRepeats), 0},
        {"schemes one slash short", QStringLiteral("ab:/").repeated(kRepeats), 0},
        {"links back to back", QStringLiteral("a://b ").repeated(kRepeats), kRepeats},
        {"a long address ending in punctuation",
         QStringLiteral("x://") + QString(kRepeats, u'y') + QString(kRepeats, u')'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CustomSchemeLinks found = findCustomSchemeLinks(c.text);
        EXPECT_EQ(found.links.size(), c.links);
        EXPECT_LE(found.unitsRead, 4 * c.text.size());
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
