#include "app/core/db/search_text.h"

#include <gtest/gtest.h>

using namespace tovik::db;

namespace {
namespace TOVIK_UNITY_ID {

TEST(SearchTextTest, FoldingIsFullUnicodeCaseFolding) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"Hello World", "hello world"},
        {"Hello ÄÖ", "hello äö"},
        {"Straße", "strasse"},  // one unit becomes two
        {"ﬁle", "file"},        // ligature
        {"ΣΟΦΊΑ ς", "σοφία σ"}, // final sigma folds like sigma
        {"İ", "i\u0307"},       // dotted capital I keeps its dot, whatever the language
        {"", ""},
        {"😀 Ω", "😀 ω"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foldForSearch(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded));
    }
}

TEST(SearchTextTest, LikePatternsMatchTheUsersTextLiterally) {
    EXPECT_EQ(containsPattern(QStringLiteral("50%")), QStringLiteral("%50\\%%"));
    EXPECT_EQ(containsPattern(QStringLiteral("a_b\\c")), QStringLiteral("%a\\_b\\\\c%"));
    EXPECT_EQ(containsPattern(QString()), QStringLiteral("%%"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
