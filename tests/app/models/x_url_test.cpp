/*
 * Tests how XUrl finds links in a text and decides which addresses may be launched. A match first
 * passes a cheap check of the text, then calls a pair of native functions that return a binary
 * table and take it back, decodes that table, drops doubtful phone numbers and merges in links
 * with custom schemes. The later stages are also tested directly through decodeTable,
 * tightenPhones and mergeCustomSchemes. ScopedLinkFinder stands in for the native side and counts
 * its calls and the tables not yet given back.
 */
#include "app/models/x_url.h"
#include "shared/net/format_exception.h"
#include "tests/app/models/fake_link_finder.h"
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::FakeFinding;
using test::fakeMatcher;
using test::NativeEntry;
using test::nativeTable;
using test::ScopedLinkFinder;

constexpr auto web = UrlMatchKind::web;
constexpr auto email = UrlMatchKind::email;
constexpr auto phone = UrlMatchKind::phone;

TEST(XUrlTest, TextsThatCannotHoldALinkNeverReachTheFinder) {
    // The finder would report "word", which "two words" contains, so an empty result together with
    // zero calls shows that the text was turned away beforehand.
    ScopedLinkFinder finder({{QStringLiteral("word"), web, QStringLiteral("http://word")}});
    for (const QString& text : {QString(), QStringLiteral("two words"),
                                QStringLiteral("1234 four digits"), QStringLiteral("12 34 ab")}) {
        EXPECT_TRUE(XUrl::match(text, fakeMatcher()).isEmpty()) << text.toStdString();
        // Without a matcher argument the functions exported by the process are used. They lead to
        // the same fake, so one counter covers both overloads.
        EXPECT_TRUE(XUrl::match(text).isEmpty()) << text.toStdString();
    }
    EXPECT_EQ(finder.calls(), 0);

    // Five digits anywhere, or any of + . : @, let the text through.
    for (const QString& text :
         {QStringLiteral("1 2 3 4 5"), QStringLiteral("a+b"), QStringLiteral("a.b"),
          QStringLiteral("a:b"), QStringLiteral("a@b")}) {
        // The result does not matter here, only that each of the five texts causes one call. The
        // digits need not be adjacent, as "1 2 3 4 5" shows.
        XUrl::match(text, fakeMatcher());
    }
    EXPECT_EQ(finder.calls(), 5);
}

TEST(XUrlTest, WithoutTheHostsFunctionsNothingIsFound) {
    ScopedLinkFinder finder({{QStringLiteral("a.com"), web, QStringLiteral("http://a.com")}});
    const QString text = QStringLiteral("see a.com or tovik://chat/1");
    EXPECT_TRUE(XUrl::match(text, NativeUrlMatcher{}).isEmpty());
    EXPECT_TRUE(XUrl::match(text, NativeUrlMatcher{fakeMatcher().match, nullptr}).isEmpty());
    EXPECT_TRUE(XUrl::match(text, NativeUrlMatcher{nullptr, fakeMatcher().free}).isEmpty());
    EXPECT_EQ(finder.calls(), 0);
}

TEST(XUrlTest, FindsThroughTheFunctionsTheProcessExports) {
    // The test program exports the fake as the host would.
    ASSERT_TRUE(NativeUrlMatcher::process().available());
    ScopedLinkFinder finder(
        {{QStringLiteral("example.com"), web, QStringLiteral("http://example.com")}});
    // Offsets count UTF-16 code units: the emoji takes two, each Chinese character one.
    const QString text = QStringLiteral("😀 访问 example.com 吧");
    // The emoji fills 0 and 1, and two spaces and two Chinese characters fill 2 to 5, so the
    // address starts at 6. Its 11 characters end at 17, which is exclusive.
    const QList<UrlMatch> expected{{6, 17, QStringLiteral("http://example.com"), web}};
    EXPECT_EQ(XUrl::match(text), expected);
    EXPECT_EQ(finder.lastText(), text);
    EXPECT_EQ(finder.tablesOutstanding(), 0);
}

TEST(XUrlTest, DecodesTheTableAndCleansAddresses) {
    const QByteArray table = nativeTable(
        3, {{0, 5, 0, QByteArrayLiteral("http://a\t.b\xc2\xa0/\xe2\x80\x8bx\xef\xbb\xbf")},
            {6, 9, 1, QByteArrayLiteral("mailto:x@y")},
            {10, 12, 7, QByteArrayLiteral("http://\xe4\xbd\xa0")}});
    const QList<UrlMatch> expected{{0, 5, QStringLiteral("http://a.b/x"), web},
                                   {6, 9, QStringLiteral("mailto:x@y"), email},
                                   {10, 12, QStringLiteral("http://你"), web}};
    EXPECT_EQ(XUrl::decodeTable(table), expected);
}

// The count at the front of the table is an upper limit, not a promise. Decoding stops at the
// first entry whose header or address is incomplete and keeps the entries before it, and it reads
// no more than 64 entries whatever the count says.
TEST(XUrlTest, AShortOrOverlongTableYieldsWhatWasComplete) {
    const NativeEntry entry{1, 2, 2, QByteArrayLiteral("tel:1")};
    QList<UrlMatch> one{{1, 2, QStringLiteral("tel:1"), phone}};
    struct Case {
        const char* why;
        QByteArray table;
        qsizetype expected;
    };
    std::vector<NativeEntry> hundred(100, entry);
    const Case cases[] = {
        {"fewer than four bytes", QByteArray::fromHex("0100"), 0},
        {"a count of zero", nativeTable(0, {entry}), 0},
        {"second header cut short", nativeTable(2, {entry}) + QByteArray(15, '\0'), 1},
        {"second address runs past the end", nativeTable(2, {entry, entry}).chopped(1), 1},
        {"a count of 100 reads 64", nativeTable(100, hundred), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QList<UrlMatch> found = XUrl::decodeTable(c.table);
        ASSERT_EQ(found.size(), c.expected);
        // QList::first() must not be called on an empty list, which is the expected result of the
        // first two cases.
        if (!found.isEmpty()) {
            EXPECT_EQ(found.first(), one.first());
        }
    }
}

// The exception leaves match, yet no table is outstanding. Giving the table back therefore has to
// happen on the failing path too, or each bad address would leak one.
TEST(XUrlTest, AnAddressThatIsNotUtf8FailsAfterTheTableWasGivenBack) {
    ScopedLinkFinder finder(nativeTable(1, {{0, 3, 0, QByteArray::fromHex("c328")}}));
    EXPECT_THROW(XUrl::match(QStringLiteral("a.b"), fakeMatcher()), proto::FormatException);
    EXPECT_EQ(finder.calls(), 1);
    EXPECT_EQ(finder.tablesOutstanding(), 0);
}

TEST(XUrlTest, ATableWithoutSizeIsGivenBackUnread) {
    // The table itself holds a good entry; only the reported size says there is nothing to read.
    // An empty result shows that the size is obeyed, and the table still has to be given back.
    for (const std::int32_t size : {0, -4}) {
        ScopedLinkFinder finder(nativeTable(1, {{0, 3, 0, "http://a.b"}}), size);
        EXPECT_TRUE(XUrl::match(QStringLiteral("a.b"), fakeMatcher()).isEmpty());
        EXPECT_EQ(finder.tablesOutstanding(), 0);
    }
}

// Two things decide: what the number begins with and what stands before it. The kept ones begin
// with +, 0 or an opening bracket, and stand at the start of the text or after a space character,
// which includes the tab, the no-break space and the ideographic space.
TEST(XUrlTest, KeepsOnlyPhoneNumbersThatStandOnTheirOwn) {
    struct Case {
        const char* text;
        int start;
        int end;
        bool kept;
    };
    const Case cases[] = {
        {"+4930123456", 0, 11, true},
        {"call +4930123456", 5, 16, true},
        {"call 030123456", 5, 14, true},
        {"call (030) 123456", 5, 17, true},
        {"call 130123456", 5, 14, false}, // starts with 1
        {"abc+4930123456", 3, 14, false}, // right after a letter
        {"x\t+4930123456", 2, 13, true},
        {"x\u00a0+4930123456", 2, 13, true},
        {"电话\u3000+4930123456", 3, 14, true},
        {"电话：+4930123456", 3, 14, false}, // a full-width colon is no space
        {"x +49", 2, 2, false},              // an empty match
        {"x +49", 2, 9, true},               // the end may lie beyond the text
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // The web match starts at 0 but is listed second. That it is still last afterwards shows
        // that this step filters without sorting.
        const QList<UrlMatch> in{{c.start, c.end, QStringLiteral("tel:1"), phone},
                                 {0, 1, QStringLiteral("http://x"), web}};
        const QList<UrlMatch> out = XUrl::tightenPhones(in, text);
        EXPECT_EQ(out.size(), c.kept ? 2 : 1);
        EXPECT_EQ(out.last(), in.last()); // other kinds pass, in order
    }
}

TEST(XUrlTest, AddsCustomSchemeLinksWithoutTrailingPunctuation) {
    struct Case {
        const char* text;
        QList<UrlMatch> expected;
    };
    const Case cases[] = {
        {"open tovik://chat/1.", {{5, 19, QStringLiteral("tovik://chat/1"), web}}},
        {"(see app://x/y),", {{5, 14, QStringLiteral("app://x/y"), web}}},
        {"a+b.c://x and z://y",
         {{0, 9, QStringLiteral("a+b.c://x"), web}, {14, 19, QStringLiteral("z://y"), web}}},
        {"1a://x", {}}, // no word boundary before the scheme
        {"x:// y", {}}, // nothing after the slashes
        {"_a://x", {}}, // an underscore is a word character
        {"é://x", {}},  // the scheme starts with an ASCII letter
        {"ab://x\u3000y", {{0, 6, QStringLiteral("ab://x"), web}}},
        {"链接tg://resolve?x=1。", {{2, 19, QStringLiteral("tg://resolve?x=1。"), web}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XUrl::mergeCustomSchemes({}, QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(XUrlTest, MergedLinksDoNotOverlap) {
    const QString text = QStringLiteral("go https://a.io/x now or tovik://a");
    const UrlMatch native{3, 17, QStringLiteral("https://a.io/x"), web};
    // Lies inside native and is passed in first, yet it is the one dropped: the match that starts
    // earlier wins, not the one listed earlier.
    const UrlMatch inner{11, 15, QStringLiteral("http://a.io"), web};
    const UrlMatch tovikAsPhone{25, 34, QStringLiteral("tel:1"), phone};
    // The custom pattern also finds https://a.io/x: the native match of the same range stays.
    EXPECT_EQ(XUrl::mergeCustomSchemes({inner, native}, text),
              (QList<UrlMatch>{native, {25, 34, QStringLiteral("tovik://a"), web}}));
    // At the same range the higher kind comes first.
    EXPECT_EQ(XUrl::mergeCustomSchemes({tovikAsPhone}, text),
              (QList<UrlMatch>{native, tovikAsPhone}));
    // Without a custom link the native matches come back as they were, unordered.
    EXPECT_EQ(XUrl::mergeCustomSchemes({native, inner}, QStringLiteral("no custom")),
              (QList<UrlMatch>{native, inner}));
}

TEST(XUrlTest, MatchTightensThenMerges) {
    ScopedLinkFinder finder({{QStringLiteral("130123456"), phone, QStringLiteral("tel:130123456")},
                             {QStringLiteral("+4930"), phone, QStringLiteral("tel:+4930")}});
    const QString text = QStringLiteral("130123456 or +4930 or app://x");
    // 130123456 is dropped for its leading 1 although it stands at the start of the text. The
    // other two keep their offsets in the full text: 9 + 4 = 13 for the number and 18 + 4 = 22 for
    // the link.
    EXPECT_EQ(XUrl::match(text, fakeMatcher()),
              (QList<UrlMatch>{{13, 18, QStringLiteral("tel:+4930"), phone},
                               {22, 29, QStringLiteral("app://x"), web}}));
    EXPECT_EQ(finder.tablesOutstanding(), 0);
}

TEST(XUrlTest, OnlyWebMailPhoneAndMessageLinksAreLaunchable) {
    struct Case {
        QString url;
        bool launchable;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"HTTP://example.com", true},
        {"mailto:a@example.com", true},
        {"TEL:+8613800138000", true},
        {"sms:+8613800138000", true},
        {"tel:*21#", false},
        {"tel:+86#1", false},
        {"sms:*21#", true}, // only telephone numbers can dial codes
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"tvk://activate?code=1", false},
        {"tovik://chat/1", false},
        {"javascript:alert(1)", false},
        {":nothing", false},
        {"no scheme", false},
        {QStringLiteral("https://example.com/") + QChar(0x202E) + "gnp.exe", false},
        {QStringLiteral("https://example.com/") + QChar(0x2066), false},
        {QStringLiteral("https://example.com/") + QChar(0x200F), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XUrl::isLaunchable(c.url), c.launchable) << c.url.toStdString();
    }
}

TEST(XUrlTest, LaunchWithoutAHostAnswersFalse) {
    // Nothing is registered on the host's end of this pair, so the launch must come back with
    // false instead of throwing or waiting for ever.
    vexo::MessengerPair messengers;
    EXPECT_FALSE(
        test::runTask(XUrl::launch(QStringLiteral("https://example.com"), &messengers.app())));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
