/*
 * Checks which web addresses, mail addresses and phone numbers are found in a text, at which
 * offsets and with which normalised URL. Most tests take the application's route: the text goes
 * through the exported vexo_match_url, the returned byte table is decoded into FoundLink values,
 * and vexo_free releases it. Expected links are written as pieces of the text, whose positions are
 * looked up, and both lists must agree in content and order. Further tests cover the table's exact
 * size, empty and null input, concurrent calls and the application's own matcher on top.
 */
#include "app/models/x_url.h"
#include "native/vexo/link_detector.h"

#include <QString>

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

// Reads four bytes, lowest first, whatever the byte order or alignment of the machine: 01 02 00 00
// gives 0x0201, which is 513.
std::uint32_t u32At(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// The links as the application receives them: through the exported functions and the table.
std::vector<FoundLink> detectThroughTable(const QString& text, std::int32_t* sizeOut = nullptr) {
    // Starts at -1, which no valid answer uses, so a call that leaves the size unset fails the
    // checks below.
    std::int32_t size = -1;
    std::uint8_t* table = vexo_match_url(reinterpret_cast<const std::uint16_t*>(text.utf16()),
                                         static_cast<std::int32_t>(text.size()), &size);
    if (sizeOut) {
        *sizeOut = size;
    }
    std::vector<FoundLink> links;
    // No links means a null table and a size of 0, not a table with a count of zero.
    if (!table) {
        EXPECT_EQ(size, 0);
        return links;
    }
    const std::uint32_t count = u32At(table);
    // Entries follow the 4-byte count without padding. Each has 16 bytes of start, end, kind and
    // URL length, then the URL itself, so the next entry can only be found by adding this one's
    // length.
    const std::uint8_t* at = table + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        FoundLink link;
        link.start = static_cast<std::int32_t>(u32At(at));
        link.end = static_cast<std::int32_t>(u32At(at + 4));
        link.kind = static_cast<LinkKind>(u32At(at + 8));
        const std::uint32_t length = u32At(at + 12);
        // QByteArray copies the bytes here, so the links stay valid after the table is freed.
        link.url = QByteArray(reinterpret_cast<const char*>(at + 16), length);
        links.push_back(link);
        at += 16 + length;
    }
    EXPECT_EQ(at - table, size) << "the size covers the table exactly";
    vexo_free(table);
    return links;
}

struct Expected {
    const char* needle; // found where it first occurs in the text
    LinkKind kind;
    const char* url;
};

std::vector<FoundLink> expectedIn(const QString& text, const std::vector<Expected>& expected) {
    std::vector<FoundLink> links;
    for (const auto& e : expected) {
        const QString needle = QString::fromUtf8(e.needle);
        const auto start = static_cast<std::int32_t>(text.indexOf(needle));
        EXPECT_GE(start, 0) << e.needle;
        links.push_back(
            {start, start + static_cast<std::int32_t>(needle.size()), e.kind, QByteArray(e.url)});
    }
    return links;
}

// An empty list of expected links states that nothing may be found in the text.
struct Case {
    const char* text;
    std::vector<Expected> expected;
};

} // namespace TOVIK_UNITY_ID
} // namespace

// Found where GoogleTest looks for it (beside FoundLink), so failures print links readably.
void PrintTo(const FoundLink& link, std::ostream* out) {
    *out << "[" << link.start << "," << link.end << ") kind " << static_cast<int>(link.kind) << " "
         << link.url.toStdString();
}

namespace {
namespace TOVIK_UNITY_ID {

// Whole lists are compared, so an extra link fails a case just as a missing one does.
void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detectThroughTable(text), expectedIn(text, c.expected));
    }
}

constexpr auto web = LinkKind::web;
constexpr auto email = LinkKind::email;
constexpr auto phone = LinkKind::phone;

TEST(LinkDetector, FindsAddressesMailAndPhonesInEnglishText) {
    expectCases({
        {"see https://example.com/a?b=1.",
         {{"https://example.com/a?b=1", web, "https://example.com/a?b=1"}}},
        {"HTTPS://Example.com/Path",
         {{"HTTPS://Example.com/Path", web, "https://Example.com/Path"}}},
        {"(see https://example.com/wiki/A_(b)), ok",
         {{"https://example.com/wiki/A_(b)", web, "https://example.com/wiki/A_(b)"}}},
        {"mail bob.smith@example.org, thanks",
         {{"bob.smith@example.org", email, "mailto:bob.smith@example.org"}}},
        {"write to mailto:team@example.co.uk.",
         {{"mailto:team@example.co.uk", email, "mailto:team@example.co.uk"}}},
        {"go to www.example.com.", {{"www.example.com", web, "http://www.example.com"}}},
        {"host example.com alone", {{"example.com", web, "http://example.com"}}},
        // A dotted name with a path keeps what follows it up to the next space, full stop
        // included, and wins over the shorter address at the same place.
        {"read example.com/path.", {{"example.com/path.", web, "http://example.com/path."}}},
        {"call +1 415 555 0100 now", {{"+1 415 555 0100", phone, "tel:+14155550100"}}},
        {"office (020) 7946-0958", {{"(020) 7946-0958", phone, "tel:02079460958"}}},
        {"three links: https://x.org, c@d.com and +44 20 7946 0958",
         {{"https://x.org", web, "https://x.org"},
          {"c@d.com", email, "mailto:c@d.com"},
          {"+44 20 7946 0958", phone, "tel:+442079460958"}}},
        {"the page https://x.org/0123456789 has digits",
         {{"https://x.org/0123456789", web, "https://x.org/0123456789"}}},
    });
}

TEST(LinkDetector, LeavesPlainWordsNumbersAndFileNamesAlone) {
    expectCases({
        {"version 1.2.3 of file.txt and readme.md", {}},
        {"pin 123456 is six digits", {}},
        {"order 1234567abc", {}},
        {"a custom tovik://chat/1 link is the application's to find", {}},
        {"user@localhost", {}},
        {"", {}},
    });
}

TEST(LinkDetector, FindsLinksInChineseTextAndEndsThemAtFullWidthPunctuation) {
    expectCases({
        {"请访问https://example.com/路径，谢谢",
         {{"https://example.com/路径", web, "https://example.com/路径"}}},
        {"官网：www.example.cn。欢迎", {{"www.example.cn", web, "http://www.example.cn"}}},
        {"邮箱：张三abc@example.com，电话：+86 138 0013 8000。",
         {{"abc@example.com", email, "mailto:abc@example.com"},
          {"+86 138 0013 8000", phone, "tel:+8613800138000"}}},
        {"电话 ０１０-１２３４５６７８！", {{"０１０-１２３４５６７８", phone, "tel:01012345678"}}},
        {"「https://example.com/a」里有说明",
         {{"https://example.com/a", web, "https://example.com/a"}}},
        {"详见 example.com/文档 吧", {{"example.com/文档", web, "http://example.com/文档"}}},
    });
}

// Closing brackets trail a link only when they close something outside it; each kind is
// counted apart, and punctuation between them goes too.
TEST(LinkDetector, TrailingBracketsCloseOnlyWhatTheLinkLeftOpen) {
    // In the last row the link opens two brackets and four closing ones follow in all, so the
    // comma, the exclamation mark and the two surplus brackets are dropped.
    expectCases({
        {"(https://x.org/a_(b)]).", {{"https://x.org/a_(b)", web, "https://x.org/a_(b)"}}},
        {"[https://x.org/[a]{b}]", {{"https://x.org/[a]{b}", web, "https://x.org/[a]{b}"}}},
        {"{see https://x.org/a)}.", {{"https://x.org/a", web, "https://x.org/a"}}},
        {"https://x.org/(a)(b))),!", {{"https://x.org/(a)(b)", web, "https://x.org/(a)(b)"}}},
    });
}

// A link followed by a long run of closing brackets ends where its own brackets close; the
// trim is linear (the benchmark MatchUrlTrailingBrackets measures 100,000 of them).
TEST(LinkDetector, AHundredThousandTrailingBracketsAreTrimmed) {
    // The one bracket that closes "(b" stays and the 100,000 added ones go, leaving the range [4,
    // 23).
    const QString text = QStringLiteral("see https://x.org/a_(b)") + QString(100000, u')');
    EXPECT_EQ(findLinks(text),
              expectedIn(text, {{"https://x.org/a_(b)", web, "https://x.org/a_(b)"}}));
}

TEST(LinkDetector, CountsUtf16UnitsAroundEmoji) {
    const QString text = QString::fromUtf8("😀https://a.io/x😀 👍🏻 +86 138 0013 8000");
    const std::vector<FoundLink> links = detectThroughTable(text);
    // Stops the test here on a wrong count, before the list is indexed.
    ASSERT_EQ(links.size(), 2U);
    // The emoji before the link is two code units, so the link starts at 2.
    EXPECT_EQ(links[0], (FoundLink{2, 16, web, "https://a.io/x"}));
    EXPECT_EQ(links[1].kind, phone);
    // Cutting the text by the reported offsets shows they count UTF-16 units: the three emoji
    // before the number, one with a skin tone, take 8 units, so it starts at 24.
    EXPECT_EQ(text.mid(links[1].start, links[1].end - links[1].start),
              QStringLiteral("+86 138 0013 8000"));
}

TEST(LinkDetector, EndsALinkBeforeDirectionAndInvisibleCharacters) {
    // U+202E makes the text after it display right to left, and U+200B has no width. Inside a link
    // either would make what is shown differ from what is opened, so the link must end before it.
    const QString text = QStringLiteral("https://example.com/") + QChar(0x202E) +
                         QStringLiteral("gnp.exe and https://b.org/") + QChar(0x200B) +
                         QStringLiteral("x");
    EXPECT_EQ(detectThroughTable(text),
              expectedIn(text, {{"https://example.com/", web, "https://example.com/"},
                                {"https://b.org/", web, "https://b.org/"}}));
}

TEST(LinkDetector, ALoneSurrogateKeepsTheOffsetsOfTheText) {
    // An unpaired surrogate is one UTF-16 unit but not a valid character. It must still count as
    // one, so the link starts at 6.
    const QString text = QChar(0xD800) + QStringLiteral(" see https://x.org");
    EXPECT_EQ(detectThroughTable(text),
              expectedIn(text, {{"https://x.org", web, "https://x.org"}}));
}

TEST(LinkDetector, TheTableIsExactlyTheCountAndTheEntries) {
    const QString text = QStringLiteral("a https://x.org b c@d.com c +44 20 7946 0958");
    std::int32_t size = 0;
    const auto links = detectThroughTable(text, &size);
    ASSERT_EQ(links.size(), 3U);
    // The URLs take 13, 14 and 17 bytes, so the table is 4 + 48 + 44 = 96 bytes, with no
    // terminators.
    EXPECT_EQ(size, 4 + 3 * 16 + links[0].url.size() + links[1].url.size() + links[2].url.size());

    // The value 99 shows that the size is really set to 0 for a null text, a zero length and a
    // text without links.
    std::int32_t untouched = 99;
    EXPECT_EQ(vexo_match_url(nullptr, 5, &untouched), nullptr);
    EXPECT_EQ(untouched, 0);
    untouched = 99;
    EXPECT_EQ(vexo_match_url(reinterpret_cast<const std::uint16_t*>(text.utf16()), 0, &untouched),
              nullptr);
    EXPECT_EQ(untouched, 0);
    untouched = 99;
    const QString plain = QStringLiteral("nothing here");
    EXPECT_EQ(vexo_match_url(reinterpret_cast<const std::uint16_t*>(plain.utf16()),
                             static_cast<std::int32_t>(plain.size()), &untouched),
              nullptr);
    EXPECT_EQ(untouched, 0);
    // No size pointer is fine too.
    std::uint8_t* table = vexo_match_url(reinterpret_cast<const std::uint16_t*>(text.utf16()),
                                         static_cast<std::int32_t>(text.size()), nullptr);
    EXPECT_NE(table, nullptr);
    vexo_free(table);
    // Freeing null must do nothing, as callers may pass on the null they got for a text without
    // links.
    vexo_free(nullptr);
}

TEST(LinkDetector, GivesTheSameAnswersOnManyThreadsAtOnce) {
    const QString text = QString::fromUtf8(
        "请访问https://example.com/路径，或 www.example.cn，邮箱 a@b.com，电话 +86 138 0013 8000");
    // Computed on one thread by the direct finder, so the threads also check that the table
    // carries the same links.
    const std::vector<FoundLink> expected = findLinks(text);
    ASSERT_EQ(expected.size(), 4U);
    // Each thread counts in its own slot and the vector is never resized while they run, so no
    // lock is needed.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (detectThroughTable(text) != expected) {
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    // The counts may be read only once every thread has finished.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// The application's side over the real finder: only phone numbers that stand on their own, and
// links of its own scheme added.
TEST(LinkDetector, FeedsTheApplicationsLinkFinder) {
    const QString text = QString::fromUtf8(
        "电话：+86 138 0013 8000 或 +86 139 0013 8000，打开 tovik://chat/1 或 https://x.org");
    const tovik::NativeUrlMatcher matcher{vexo_match_url, vexo_free};
    const QList<tovik::UrlMatch> found = tovik::XUrl::match(text, matcher);
    QStringList urls;
    for (const auto& match : found) {
        urls << match.url;
    }
    // The first number directly follows a full-width colon and is left out; the second has a space
    // before it and is kept, although a full-width comma follows.
    EXPECT_EQ(urls, (QStringList{"tel:+8613900138000", "tovik://chat/1", "https://x.org"}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
