/*
 * Checks two rules for links in text: which found matches may be drawn as links, and when a link's
 * visible text says the same as its target address. Both are tables of plain inputs with a yes or
 * no, and neither needs any set-up.
 */
#include "app/models/link_rules.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

TEST(LinkRulesTest, OnlyWellFormedWebMatchesRenderAsLinks) {
    struct Case {
        const char* text;
        UrlMatchKind kind;
        bool link;
    };
    const Case cases[] = {
        {"example.com", UrlMatchKind::web, true},
        {"Example.IO/path?q#f", UrlMatchKind::web, true},
        {"sub.example.cn", UrlMatchKind::web, true},
        {"my-site.xyz", UrlMatchKind::web, true},
        {"notes.txt", UrlMatchKind::web, false}, // a label outside the list
        {"printer.local", UrlMatchKind::web, false},
        {"example.com:8080", UrlMatchKind::web, false}, // a port reads as a scheme
        {"localhost", UrlMatchKind::web, false},
        {"www.example.txt", UrlMatchKind::web, true}, // www. whatever the last label
        {"HTTP://anything", UrlMatchKind::web, true},
        {"https://例子.测试", UrlMatchKind::web, true},
        {"例子.com", UrlMatchKind::web, false}, // non-ASCII letters only with a scheme
        {"ftp://example.com", UrlMatchKind::web, false},
        {"tovik://chat/1", UrlMatchKind::web, false},
        {"a@example.com", UrlMatchKind::email, false},
        {"+4930123456", UrlMatchKind::phone, false},
        {"example.com", UrlMatchKind::email, false},
        {"under_score.com", UrlMatchKind::web, false},
    };
    for (const Case& c : cases) {
        const QString part = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // The match is taken from the text by its offsets, not from its address.
        const QString text = QStringLiteral("看 ") + part + QStringLiteral(" 吧");
        // The two characters before the part make it start at 2, and the end is counted in UTF-16
        // units of the QString, not UTF-8 bytes: the address with Chinese labels has 13 units, so
        // its match ends at 15. The address "x" would never pass, which shows it is not consulted.
        const UrlMatch match{2, static_cast<int>(2 + part.size()), QStringLiteral("x"), c.kind};
        EXPECT_EQ(rendersAsLink(match, text), c.link);
    }
}

TEST(LinkRulesTest, LinkTextReadsAsItsAddressUpToSchemeSlashesAndHostCase) {
    struct Case {
        const char* text;
        const char* url;
        bool same;
    };
    // Both sides lose an http or https scheme, outer spaces and all trailing slashes, and only the
    // host is lowercased. So Path and path differ, https equals http, and ftp stays part of the
    // address.
    const Case cases[] = {
        {"EXAMPLE.com/", "https://example.com", true},
        {"  http://Example.COM/a/b// ", "https://example.com/a/b", true},
        {"example.com/Path", "https://example.com/path", false},
        {"HTTPS://example.com", "http://example.com", true},
        {"word", "https://example.com", false},
        {"ftp://example.com", "ftp://example.com", true},
        {"example.com", "ftp://example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readsAsAddress(QString::fromUtf8(c.text), QString::fromUtf8(c.url)), c.same);
    }
    EXPECT_EQ(normalizedAddress(u" https://A.B/C/ "), QStringLiteral("a.b/C"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
