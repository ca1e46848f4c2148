/*
 * Checks the way from a URL to a value: a path template is compiled to a regular expression, a
 * path is matched against it, and the captured names go to a builder. The matcher tests cover the
 * compiled text, whole-path matching and templates that cannot compile. The parser tests put
 * several templates in a list and show that entries are tried in order, and that one whose builder
 * gives nothing or throws passes the URL on to the next.
 */
#include "vexo/src/navi/path_matcher.h"
#include "vexo/src/navi/uri_parser.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>
#include <stdexcept>

using vexo::PathMatcher;
using vexo::UriMap;
using vexo::UriMatch;
using vexo::UriParser;

namespace {
namespace TOVIK_UNITY_ID {

const QString home = QStringLiteral("/");
// A name without a kind takes one or more word characters, "-" or "_", so it cannot cross a "/".
const QString activation = QStringLiteral("/a/{code}");
// The kind "#" stands for digits only, compiled to \d+.
const QString message = QStringLiteral("/m/{chatId}/{messageId:#}");

// Pins the exact expression text. It ends in "$" but has no anchor at the start, so the matcher
// has to make sure by other means that a match begins at the first character.
TEST(PathMatcher, CompilesTheApplicationRoutes) {
    struct Case {
        QString pattern;
        QString expression;
        QStringList names;
        QString debugText;
    };
    // The debug text is the expression, then " => " and the names in brackets, joined by commas
    // without spaces; a template without names shows "()".
    const Case cases[] = {
        {home, QStringLiteral("/$"), {}, QStringLiteral("/$ => ()")},
        {activation,
         QStringLiteral("/a/(?<code>([-_]|\\w)+)$"),
         {QStringLiteral("code")},
         QStringLiteral("/a/(?<code>([-_]|\\w)+)$ => (code)")},
        {message,
         QStringLiteral("/m/(?<chatId>([-_]|\\w)+)/(?<messageId>\\d+)$"),
         {QStringLiteral("chatId"), QStringLiteral("messageId")},
         QStringLiteral("/m/(?<chatId>([-_]|\\w)+)/(?<messageId>\\d+)$ => (chatId,messageId)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        const PathMatcher matcher(c.pattern);
        EXPECT_EQ(matcher.pathTemplate().pattern(), c.expression);
        EXPECT_EQ(matcher.names(), c.names);
        EXPECT_EQ(matcher.toString(), c.debugText);
    }
}

TEST(PathMatcher, MatchesOnlyWholePaths) {
    struct Case {
        QString pattern;
        QString path;
        std::optional<UriMatch> expected;
    };
    // An empty list gives a match that is present but holds no names, which is not the same as no
    // match at all.
    auto captures = [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
        UriMatch match;
        for (const auto& [name, value] : pairs) {
            match.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        }
        return std::optional<UriMatch>(match);
    };
    const std::optional<UriMatch> none;
    // A few cases need a reason. "/a/x\n" fails although "$" alone would accept a final line
    // break. An unnamed "*" takes even an empty rest and captures nothing, while a named one needs
    // at least one character; the explicit ".*" may be empty and still yields its name. In
    // "/f/x-y-12" the first name takes as much as it can and then gives back "-12", which leaves
    // "x-y" and "12".
    const Case cases[] = {
        {message, "/m/G-12/345", captures({{"chatId", "G-12"}, {"messageId", "345"}})},
        {message, "/m/G-12/34x", none},
        {message, "/m/G-12/", none},
        {activation, "/a/", none},
        {activation, "/a/x/y", none},
        {activation, "/a/AB_c-9", captures({{"code", "AB_c-9"}})},
        {activation, "/A/x", none},
        {activation, "/a/x/", none},
        {activation, "/x/a/b", none}, // found inside the path, but not the whole of it
        {activation, "/a/x\n", none},
        {activation, "/a/é", none}, // ASCII word characters only
        {home, "/", captures({})},
        {home, "", none},
        {activation, "", none},
        {message, "", none},
        {"/f/{*}", "/f/", captures({})},
        {"/f/{*}", "/f/a/b.c", captures({})},
        {"/f/{path:*}", "/f/a/b.c", captures({{"path", "a/b.c"}})},
        {"/f/{path:*}", "/f/", none},
        {"/f/{}", "/f/x-1_y", captures({})},
        {"/f/{}", "/f/x.y", none},
        {"/f/{rest:.*}", "/f/", captures({{"rest", ""}})},
        {"/f/{a}-{b:#}", "/f/x-y-12", captures({{"a", "x-y"}, {"b", "12"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.pattern + QStringLiteral(" against ") + c.path).toStdString());
        EXPECT_EQ(PathMatcher(c.pattern).match(c.path), c.expected);
    }
}

// The constructor alone must throw; no path is matched here.
TEST(PathMatcher, InvalidPatternsFailAtConstruction) {
    const char* invalid[] = {
        "/x/{a*}",    // a name mixing "*" with other characters
        "/x/{a}/{a}", // the same name twice
        "/x/{a:+}",   // kind text that is no valid expression
        "/x/{a:**}",
        "/x/(unbalanced", // literal text is expression text
    };
    for (const char* pattern : invalid) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(PathMatcher{QString::fromLatin1(pattern)}, vexo::PatternError);
    }
}

// The application's three routes, with text results.
UriParser<QString> applicationRoutes(int* builderCalls = nullptr) {
    // The order of the entries is the order in which they are tried. The counter is captured as a
    // plain pointer, so a caller that passes one must keep it alive as long as the parser.
    return UriParser<QString>({
        UriMap<QString>(home, [](const UriMatch&) { return QStringLiteral("home"); }),
        UriMap<QString>(activation,
                        [](const UriMatch& m) { return QStringLiteral("activate ") + m["code"]; }),
        UriMap<QString>(message,
                        [builderCalls](const UriMatch& m) -> std::optional<QString> {
                            if (builderCalls) {
                                ++*builderCalls;
                            }
                            bool ok = false;
                            const int id = m["messageId"].toInt(&ok);
                            // The template lets through digits of any length, but toInt fails
                            // beyond the range of int: 99999999999 matches and still gives nothing
                            // here.
                            if (!ok) {
                                return std::nullopt;
                            }
                            return m["chatId"] + QLatin1Char('#') + QString::number(id);
                        }),
    });
}

TEST(UriParser, UsesOnlyThePathOfTheUrl) {
    const auto parser = applicationRoutes();
    struct Case {
        const char* url;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"/", QStringLiteral("home")},
        {"/a/x?y=1", QStringLiteral("activate x")},
        {"https://host.example/a/x#top", QStringLiteral("activate x")},
        {"/m/G-42/1001", QStringLiteral("G-42#1001")},
        {"/m/G-42/abc", std::nullopt},
        {"", std::nullopt},
        {"/nowhere", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(parser.parse(QUrl(QString::fromLatin1(c.url))), c.expected);
    }
}

TEST(UriParser, EarlierEntryWinsUnlessItsBuilderGivesNothingOrThrows) {
    QStringList developerLog;
    // Qt takes the message handler as a plain function pointer, so the lambda may not capture
    // anything; a static pointer is the way for it to reach the list.
    static QStringList* capture = nullptr;
    // Assigned apart from the declaration because a static is initialised only once, while the
    // list is new on each run.
    capture = &developerLog;
    // Turns on the debug output of the category, so that the parser's report reaches the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vexo.navi.uri.debug=true"));
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { capture->append(text); });

    // Makes a builder that either throws or gives the fixed answer, whatever the match holds.
    auto build = [](std::optional<QString> answer, bool fail) {
        return [answer, fail](const UriMatch&) -> std::optional<QString> {
            if (fail) {
                throw std::runtime_error("builder broke");
            }
            return answer;
        };
    };
    struct Case {
        const char* name;
        bool firstFails;
        std::optional<QString> first;
        QString expected;
    };
    const Case cases[] = {
        {"first builds", false, QStringLiteral("first"), QStringLiteral("first")},
        {"first gives nothing", false, std::nullopt, QStringLiteral("second")},
        {"first throws", true, std::nullopt, QStringLiteral("second")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        developerLog.clear();
        // Both templates match "/x/7", so the result shows only the order and what the first
        // builder did.
        const UriParser<QString> parser({
            UriMap<QString>(QStringLiteral("/x/{id}"), build(c.first, c.firstFails)),
            UriMap<QString>(QStringLiteral("/x/{*}"), build(QStringLiteral("second"), false)),
        });
        EXPECT_EQ(parser.parse(QUrl(QStringLiteral("tvk://me:secret@h/x/7?code=123"))), c.expected);
        if (c.firstFails) {
            ASSERT_EQ(developerLog.size(), 1);
            EXPECT_EQ(developerLog.front(), QStringLiteral("UriParser.parse failed to build:\n"
                                                           "  url: tvk://h/x/7  \n"
                                                           "  pattern: /x/{id}\n"
                                                           "  error: builder broke\n"
                                                           "  stack: \n"));
        } else {
            // A builder that gives nothing is a normal outcome and leaves no report.
            EXPECT_TRUE(developerLog.isEmpty());
        }
    }
    // The handler writes into a list local to this test, so the earlier handler is put back before
    // that list goes.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

// A builder result can be present and still hold a null pointer. The parser must treat that like
// no result and go on, here to the second entry, which gives 3.
TEST(UriParser, NullPointersCountAsNothing) {
    const UriParser<std::shared_ptr<int>> parser({
        UriMap<std::shared_ptr<int>>(QStringLiteral("/{*}"),
                                     [](const UriMatch&) { return std::shared_ptr<int>(); }),
        UriMap<std::shared_ptr<int>>(QStringLiteral("/{*}"),
                                     [](const UriMatch&) { return std::make_shared<int>(3); }),
    });
    auto parsed = parser.parse(QUrl(QStringLiteral("/x")));
    // Checks both layers, the optional and the pointer inside it, before the value is read.
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ(**parsed, 3);
}

} // namespace TOVIK_UNITY_ID
} // namespace
